#pragma once
// The texts the tick writes on the two progress bars. Pure functions of the
// patcher's published values; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "patcher/patcher_state.h"

namespace orvendal {

// File names longer than this are shown as "..." and their last 25 characters.
inline constexpr std::size_t shownFileNameLength = 25;

// The file name of `currentFile` as the upper bar shows it.
std::wstring shownFileName(std::wstring_view currentFile);

// Upper bar: "Downloading: Orvendal.exe", "Checking: <name>" or "Updating:
// <name>" by `state`, then " (<speed> MB/s)" with two decimals. Other states
// give only the speed part (the bar is not shown in them).
std::wstring fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps);

// Minutes left for (totalMB - doneMB) at the average of `speedHistory`
// (its sum starting at 0.5); 0 while there are no samples.
std::int64_t minutesRemaining(std::span<const double> speedHistory, std::int64_t doneMB, std::int64_t totalMB);

// Lower bar: "File N of M (D of T MB, X minutes remaining)", where N counts
// the file in work (filesDone + 1) until all are done.
std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::span<const double> speedHistory);

} // namespace orvendal
