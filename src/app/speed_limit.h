#pragma once
// The download speed limits the gear menu offers and the texts that name
// them. Pure; any thread.

#include <cstdint>
#include <string>

namespace orvendal {

// No limit, then 1, 2, 5, 10, 25 and 50 MB/s (of 1,048,576 bytes, as the
// speed beside the file).
inline constexpr std::int64_t speedLimitChoices[] = {0, 1 << 20, 2 << 20, 5 << 20, 10 << 20, 25 << 20, 50 << 20};

// The choice after `bytesPerSecond`, round to no limit after the last; a
// limit that is no choice (a hand-edited file) goes to the first above it.
std::int64_t nextSpeedLimit(std::int64_t bytesPerSecond);

// "2 MB/s"; fractions of a MB with up to two decimals ("0.5 MB/s").
std::wstring speedLimitText(std::int64_t bytesPerSecond);

// The menu item: "Speed limit: none" or "Speed limit: 2 MB/s".
std::wstring speedLimitItemLabel(std::int64_t bytesPerSecond);

} // namespace orvendal
