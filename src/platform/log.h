#pragma once
#include <string_view>

namespace orvendal::platform {

// Writes one time-stamped line ("2026-12-15 07:09:30.123 text") to standard
// error in a single write, so lines of two threads never interleave. Line
// breaks become blanks and bytes that are no UTF-8 (from a path, say) U+FFFD.
void logLine(std::string_view utf8Text);

} // namespace orvendal::platform
