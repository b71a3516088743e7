#pragma once
// Sums of many 32-bit sizes are taken in 64 bits and published as the nearest
// 32-bit value, so a phase beyond 2 GiB shows a full bar instead of a
// negative one.

#include <atomic>
#include <cstdint>
#include <limits>

namespace orvendal {

inline std::int32_t saturatedInt32(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Adds `delta` to a counter that other threads may be adding to as well,
// keeping it within the 32-bit range.
inline void addSaturated(std::atomic<std::int32_t>& counter, std::int64_t delta)
{
    std::int32_t current = counter.load();
    while (!counter.compare_exchange_weak(current, saturatedInt32(current + delta))) {
    }
}

} // namespace orvendal
