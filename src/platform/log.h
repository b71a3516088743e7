#pragma once
#include <string_view>

namespace orvendal::platform {

// Writes one time-stamped line ("2026-12-15 07:09:30.123 text") to standard
// error in a single write, so lines of two threads never interleave.
void logLine(std::string_view utf8Text);

} // namespace orvendal::platform
