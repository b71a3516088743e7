#pragma once
#include <cstdint>

namespace orvendal::platform {

// Wall-clock milliseconds since the epoch (seconds * 1000 + milliseconds).
// A wall clock, not a monotonic one. Thread-safe.
std::int64_t wallClockMs();

} // namespace orvendal::platform
