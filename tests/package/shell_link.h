#pragma once
// Reading a Windows shortcut (.lnk, the Shell Link format) without Windows.

#include <string>

namespace orvendal::test {

// The full path of the file a shortcut points to (its LinkInfo's local base
// path and common suffix, in the Unicode form when the link has one, the
// system code page's bytes otherwise, which suits ASCII paths). Empty when
// `link` is no shell link or names no local file.
std::string shellLinkTarget(const std::string& link);

} // namespace orvendal::test
