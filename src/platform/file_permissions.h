#pragma once
// Whether an installed file may be started as a program. Linux keeps that in
// the file's mode, which the published file list does not carry; Windows
// decides by the file's name, so both functions do nothing there. Patcher
// thread; failures are not reported (the files were just written by this
// process).

#include <cstdio>
#include <string_view>

namespace orvendal::platform {

// When `file` holds a program (Linux: it begins with an ELF header or "#!"),
// lets it be started: adds the execute bits the process umask allows
// (mode |= 0111 & ~umask). `file` is open for reading too ("w+b") and its
// writes are flushed; its start is read without moving its position.
void grantExecuteIfProgram(std::FILE* file);

// Gives `to` the permissions of `from` (a replacement must be as startable
// as the file it replaces).
void copyFilePermissions(std::wstring_view from, std::wstring_view to);

} // namespace orvendal::platform
