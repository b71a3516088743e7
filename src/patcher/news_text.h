#pragma once
// The text of a verified news document. Pure; any thread.

#include <string>
#include <string_view>

namespace orvendal {

// The UTF-8 byte order mark that starts a news document written in UTF-8.
inline constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";

// A document that starts with the UTF-8 byte order mark is read as UTF-8
// from after the mark (malformed sequences become U+FFFD), any other in the
// ANSI code page (toWide), which cannot hold every script. Either way the
// text ends at the first NUL byte.
std::wstring newsDocumentText(std::string_view document);

} // namespace orvendal
