#pragma once
// Opening the link of a news entry. News documents come from the update
// server, so their link targets are outside input: only plain web addresses
// are handed to the desktop, never a file path, another scheme or anything
// that could be read as an option.

#include <string_view>

namespace orvendal {

// True for an address that starts with "http://" or "https://" (letter case
// ignored) and contains no blank, control character or quote. Pure; any
// thread.
bool isWebLink(std::wstring_view target);

// The address a news entry's link line stands for: the line without the CR
// that a document with CR LF line ends leaves on it. Pure; any thread.
std::wstring_view newsLinkAddress(std::wstring_view linkLine);

// Opens a web link with the desktop's default handler (no shell involved).
// Anything else is ignored and logged. True when a handler was started.
// Window thread.
bool openNewsLink(std::wstring_view target);

} // namespace orvendal
