#pragma once
// The texts the tick writes on the two progress bars. Pure functions of the
// patcher's published values; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "patcher/patcher_state.h"
#include "window/progress_bar.h"

namespace orvendal {

// Upper bar: "Downloading: Orvendal.exe", "Checking: <path>" or "Updating:
// <path>" by `state` (the path as the file list publishes it), then "
// (<speed> MB/s)" with two decimals, or, while the file's transfer waits to
// try again, " (Retrying in N s…)", or while it waits for a server it
// cannot reach (`retrySeconds` negative), "  " and waitingForConnectionText.
// Other states give only what follows the path (the bar is not shown in
// them).
// "Waiting for the connection… (next try in N s)".
std::wstring waitingForConnectionText(std::int32_t seconds);

BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps,
                      std::int32_t retrySeconds = 0);

// Seconds left for `bytesLeft` at the average of `speedHistory` in MB/s (its
// sum starting at 0.5), cut to whole seconds; nullopt while there are no samples.
std::optional<std::int64_t> secondsRemaining(std::span<const double> speedHistory, std::int64_t bytesLeft);

// "N minutes remaining" above ten minutes, "M min S s remaining" from one
// minute on, "less than a minute remaining" below.
std::wstring timeRemainingText(std::int64_t seconds);

// Lower bar: "N of M files done (D of T MB, <time left>)", N counting the
// finished files (several are in work at once); the time left as
// timeRemainingText gives it, left out while there is no speed sample.
std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::span<const double> speedHistory);

// A status that stands while work goes on without a byte count (the list
// downloads, the server does not answer yet): "<message>  <dots> <S> s", the
// dots moving with every second `elapsedMs` counts. Only the message before
// `shownAfterMs`.
std::wstring statusWithElapsedTime(std::wstring_view message, std::int64_t elapsedMs);
inline constexpr std::int64_t elapsedShownAfterMs = 3000;

} // namespace orvendal
