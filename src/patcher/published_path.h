#pragma once
// Paths from the published file list are outside input: they become local
// paths under the program directory and parts of download URLs. Pure
// functions, callable from any thread.

#include <string>
#include <string_view>

namespace orvendal {

// True when `path` stays inside the program directory wherever it is used:
// not empty, not absolute ('/' or '\' first), not drive-qualified ("X:"), no
// empty, "." or ".." component (both separators count), and no control
// character (below 0x20, or 0x7F).
bool isSafePublishedPath(std::string_view path);

// `path` for use inside a URL: every byte outside the unreserved and
// sub-delimiter characters of a URL path (and ':', '@', '/') becomes "%XX"
// with upper-case hex, so that a space, '#', '?', '%', a control or a byte
// above 0x7F cannot change what the URL names.
std::string encodeUrlPath(std::string_view path);

// The local path of a published path: the program directory, a backslash and
// the path converted with toWide.
std::wstring localPathOf(std::wstring_view programDirectory, std::string_view path);

} // namespace orvendal
