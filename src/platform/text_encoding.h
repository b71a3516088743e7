#pragma once
// Conversions at the operating-system boundary. Thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::platform {

// The code page in which published paths and documents are written, as each
// system names it: its iconv name (Linux converts with iconv) and the Windows
// code page identifier of the same code page (Windows converts with
// MultiByteToWideChar; 0 when Windows has none). The code page of the
// player's own system plays no part on either.
struct AnsiCodePage {
    const char* iconvName;
    std::uint32_t windowsIdentifier;
};

// Whether decodeAnsi converts on this system: on Windows whether the system
// has the code page `windowsIdentifier` names; on Linux whether iconv
// converts between `iconvName` and wide text both ways. Once true on a
// thread, conversions on that thread cannot fail for want of the code page.
bool isAnsiAvailable(const AnsiCodePage& codePage);

// Narrow text in the code page `codePage` to wide text, stopping at the
// first NUL. Undefined bytes become the code page's replacement character
// (U+FFFD on Linux). Empty text when the code page is not available, which
// callers rule out first (isAnsiAvailable).
std::wstring decodeAnsi(std::string_view bytes, const AnsiCodePage& codePage);

// Bytes in the code page `codePage` (an iconv name such as "WINDOWS-1252";
// Windows also takes "CPnnnn") to wide text, stopping at the first NUL.
// Undefined bytes become U+FFFD; empty text for a code page this system
// does not know.
std::wstring decodeCodePage(std::string_view bytes, const char* codePage);

// Wide text to the code page; nullopt when a character cannot be represented.
std::optional<std::string> encodeCodePage(std::wstring_view text, const char* codePage);

// Wide text (UTF-32 on Linux, UTF-16 on Windows) to UTF-8 and back, for text
// people read. Invalid input (a lone surrogate, including a path byte that
// widePath carries; a malformed, overlong or cut-off byte sequence) becomes
// U+FFFD. Paths go through nativePath and widePath (platform/file_system.h),
// which keep every byte.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

} // namespace orvendal::platform
