#pragma once
// The one conversion of a path for the Windows file API: every file
// operation of the file layer hands the system this form. Internal to
// src/platform/win32.

#include <optional>
#include <string>
#include <string_view>

namespace orvendal::platform {

// `path` as a full path in the long-path form ("\\?\C:\...",
// "\\?\UNC\server\share\..."), to which no limit of 260 characters applies.
// It is made full as Windows makes any path full (against the current
// directory; both separators; "." and ".." resolved; trailing dots and blanks
// of the last name dropped), so that it names what the path alone would
// name. A path already in the long-path form is kept as it is. nullopt when
// Windows takes the path for a device ("C:\game\COM1", "\\.\PIPE\x") or
// cannot make it full: the file layer never opens a device.
std::optional<std::wstring> systemPath(std::wstring_view path);

} // namespace orvendal::platform
