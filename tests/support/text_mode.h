#pragma once
// How a file written in the C runtime's text mode ends its lines: Windows
// writes CR LF, Linux LF.

#include <string_view>

namespace orvendal::test {

#ifdef _WIN32
inline constexpr std::string_view textModeLineEnd = "\r\n";
#else
inline constexpr std::string_view textModeLineEnd = "\n";
#endif

} // namespace orvendal::test
