#pragma once
// The texts the tick writes on the two progress bars. Pure functions of the
// patcher's published values; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "patcher/patcher_state.h"

namespace orvendal {

// A bar's label and where in it a file's path stands, which the bar may
// shorten in its middle to fit (pathLength 0: no path).
struct BarLabel {
    std::wstring text;
    std::size_t pathStart = 0;
    std::size_t pathLength = 0;
};

// Upper bar: "Downloading: Orvendal.exe", "Checking: <path>" or "Updating:
// <path>" by `state` (the path as the file list publishes it), then "
// (<speed> MB/s)" with two decimals. Other states give only the speed part
// (the bar is not shown in them).
BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps);

// Minutes left for (totalMB - doneMB) at the average of `speedHistory`
// (its sum starting at 0.5); 0 while there are no samples.
std::int64_t minutesRemaining(std::span<const double> speedHistory, std::int64_t doneMB, std::int64_t totalMB);

// Lower bar: "File N of M (D of T MB, X minutes remaining)", where N counts
// the file in work (filesDone + 1) until all are done.
std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::span<const double> speedHistory);

} // namespace orvendal
