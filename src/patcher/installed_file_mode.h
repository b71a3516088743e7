#pragma once
// The file list carries no file modes. A newly installed program (an ELF
// executable or a "#!" script) must still be startable. Patcher thread.

#include <string_view>

namespace orvendal {

// When the file at `path` begins with an ELF header or "#!", adds the execute
// bits the process umask allows (mode |= 0111 & ~umask). The file was just
// created by this process, so a failing chmod is not reported.
void grantExecuteIfProgram(std::wstring_view path);

} // namespace orvendal
