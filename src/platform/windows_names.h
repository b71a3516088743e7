#pragma once
// How Windows treats the names of files: which names it cannot hold as they
// are written, and which names it takes for the same file. Pure rules,
// compiled on every system: the Windows file layer follows them, and tools
// on Linux use them to refuse what a Windows launcher would. Any thread.

#include <string>
#include <string_view>

namespace orvendal::platform {

// Whether Windows takes a path component named `name` for a device (and
// opens the device, in whatever directory): CON, PRN, AUX, NUL, CONIN$,
// CONOUT$, COM0-COM9 and LPT0-LPT9 (also with the digits ¹ ² ³), in any
// letter case, alone or followed by an extension ("nul.txt", "COM1.tar.gz"),
// by blanks before one ("AUX .txt") or by trailing dots and blanks.
bool isWindowsDeviceName(std::wstring_view name);

// Why Windows cannot hold the path component `name` as it is written, or
// nullptr when it can: empty; a device name; a trailing dot or blank, which
// Windows drops ("readme." is "readme"); ':' (it names a stream of a file:
// "a:b", "a::$DATA"); a character Windows forbids in names (< > " | ? * and
// controls). Separators are not looked at: callers split paths first.
const char* windowsNameProblem(std::wstring_view name);

// The problem of the first component of `path` (either separator splits)
// that Windows cannot hold, or nullptr when it can hold every one.
const char* windowsPathProblem(std::wstring_view path);

// The form in which Windows file systems compare `path`: both separators as
// '\', each component without trailing dots and blanks and upper-cased as
// they do (upperCaseAsFileSystems). Two paths with the same key name one file
// on Windows.
std::wstring windowsFileKey(std::wstring_view path);

// `text` upper-cased unit by unit as Windows file systems compare names
// (simple Unicode upper-casing of each UTF-16 unit; letters beyond U+FFFF
// are left as they are). Windows asks the system (the invariant locale's
// file-system casing); Linux has no such table and upper-cases each
// character below U+10000 by the C library's Unicode data, which matches
// Windows' table in all but a few letters.
std::wstring upperCaseAsFileSystems(std::wstring_view text);

} // namespace orvendal::platform
