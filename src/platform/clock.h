#pragma once
#include <cstdint>

namespace orvendal::platform {

// Milliseconds of a monotonic clock: never set back or forward with the
// calendar time, so it measures how long something took. Its zero is
// arbitrary. Thread-safe.
std::int64_t monotonicMs();

} // namespace orvendal::platform
