#pragma once
// The program's own entry. The system's entry point (main on Linux,
// wWinMain on Windows: src/platform/<system>/program_entry.cpp, linked into
// the launcher executable only) calls it on the main thread and returns its
// result as the exit code.

#include <string_view>

namespace orvendal {

// `commandLine` is the command line without the program's own path: on
// Windows the text the system hands to the program, on Linux the arguments
// joined by single blanks (so a single argument is the whole command line).
int programMain(std::wstring_view commandLine);

} // namespace orvendal
