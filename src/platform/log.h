#pragma once
#include <cstdint>
#include <string_view>

namespace orvendal::platform {

// Writes one time-stamped line ("2026-12-15 07:09:30.123 text") to standard
// error in a single write, so lines of two threads never interleave, and to
// the log file once startLogFile has opened one. Line breaks become blanks
// and bytes that are no UTF-8 (from a path, say) U+FFFD. Any thread.
void logLine(std::string_view utf8Text);

// From now on every line also goes to the file `path`, begun afresh: a file
// already there is first renamed to `previousPath` (replacing it), so that
// the log of the run before stays beside it. The lines logged before this
// call go to it first (the first 64 KiB of them). Once the file would grow
// past `limitBytes`, one last line says so and later lines go to standard
// error only. False when the file cannot be opened. Call once; any thread.
bool startLogFile(std::wstring_view path, std::wstring_view previousPath, std::uint64_t limitBytes);

} // namespace orvendal::platform
