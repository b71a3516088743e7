#pragma once
// The download speed limit the player chose in the window, kept between
// starts in a small file in the program directory (speedLimitFileName):
// bytes per second in decimal, 0 for none. Written like the settings file:
// whole, beside itself, put in place in one rename. Neither function reports
// an error: a file that cannot be read, or holds anything but a number from
// 0 up, means no limit; one that cannot be written is passed over. Elevated,
// nothing is written through a link that leads out of the program
// directory. Any one thread at a time (the window thread).

#include <cstdint>
#include <string>

namespace orvendal {

// The kept limit in bytes per second; 0: none.
std::int64_t readSpeedLimit(const std::wstring& programDirectory);

// Keeps `bytesPerSecond` (0 or less: none) in place of any other.
void writeSpeedLimit(const std::wstring& programDirectory, std::int64_t bytesPerSecond);

} // namespace orvendal
