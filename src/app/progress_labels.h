#pragma once
// The texts the tick writes on the two progress bars. Pure functions of the
// patcher's published values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/patcher_state.h"
#include "window/progress_bar.h"

namespace orvendal {

// Upper bar: "Downloading: Orvendal.exe", "Checking: <path>" or "Updating:
// <path>" by `state` (the path as the file list publishes it), then "
// (<speed> MB/s)" with two decimals and, under a download limit, ", limit
// <limit>" inside the brackets; while the file's transfer waits to try
// again, " (Retrying in N s…)"; while it waits for a server it cannot reach
// (`retrySeconds` negative), "  " and waitingForConnectionText; while the
// update is paused, " (Paused)". Other states give only what follows the
// path (the bar is not shown in them).
BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps,
                      std::int32_t retrySeconds = 0, bool paused = false, std::int64_t limitBytesPerSecond = 0);

// "Waiting for the connection… (next try in N s)".
std::wstring waitingForConnectionText(std::int32_t seconds);
// In place of the speed and of the time left while the update is paused.
inline constexpr std::wstring_view pausedText = L"Paused";
inline constexpr std::wstring_view pausedTimeText = L"paused";

// "N minutes remaining" above ten minutes, "M min S s remaining" from one
// minute on, "less than a minute remaining" below.
std::wstring timeRemainingText(std::int64_t seconds);
// In place of the time left while the measure means nothing yet.
inline constexpr std::wstring_view estimatingText = L"estimating\u2026";

// Lower bar: "N of M files done (D of T MB, <time left>)", N counting the
// finished files (several are in work at once); the time left as
// timeRemainingText gives it for `secondsLeft`, "estimating…" while it is
// not known and bytes are left, nothing once none are; "paused" while
// `paused` and bytes are left.
std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::optional<std::int64_t> secondsLeft, bool paused = false);

// A status that stands while work goes on without a byte count (the list
// downloads, the server does not answer yet): "<message>  <dots> <S> s", the
// dots moving with every second `elapsedMs` counts. Only the message before
// `shownAfterMs`.
std::wstring statusWithElapsedTime(std::wstring_view message, std::int64_t elapsedMs);
inline constexpr std::int64_t elapsedShownAfterMs = 3000;

} // namespace orvendal
