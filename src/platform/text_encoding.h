#pragma once
// Conversions at the operating-system boundary. Thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvendal::platform {

// Bytes in the iconv code page `codePage` to wide text, stopping at the first
// NUL. Undefined bytes become U+FFFD.
std::wstring decodeCodePage(std::string_view bytes, const char* codePage);

// Wide text to the code page; nullopt when a character cannot be represented.
std::optional<std::string> encodeCodePage(std::wstring_view text, const char* codePage);

// Wide text to UTF-8 and back (invalid input bytes become U+FFFD).
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

} // namespace orvendal::platform
