#pragma once
// Sums of many 32-bit sizes are taken in 64 bits and published as the nearest
// 32-bit value, so a phase beyond 2 GiB shows a full bar instead of a
// negative one. Pure.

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

} // namespace orvendal
