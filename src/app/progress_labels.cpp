/*
 * Turns the patcher's published numbers into the wording of the two progress bars and of a status
 * line that shows elapsed time. Launcher::tick's helpers pass in the state, byte counts and
 * SpeedMeter results, and nothing is kept between calls. Patterns go through translate before
 * fillIn puts the values in, so word order belongs to the translation. The file label also reports
 * where the path lies, so that the bar can shorten that part alone.
 */
#include "app/progress_labels.h"

#include "app/speed_limit.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "settings/translation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvendal {
namespace {

constexpr double bytesPerMB = 1048576.0;

// "%.2f" without the process locale: a decimal point whatever LC_NUMERIC says.
std::wstring twoDecimals(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::wstring(buffer, result.ptr);
}

} // namespace

std::wstring waitingForConnectionText(std::int32_t seconds)
{
    return L"Waiting for the connection\u2026 (next try in " + std::to_wstring(seconds) + L" s)";
}

// The state picks the text before the bracket, then exactly one suffix follows. A pause outranks a
// retry, and a retry outranks the speed.
BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps,
                      std::int32_t retrySeconds, bool paused, std::int64_t limitBytesPerSecond)
{
    BarLabel label;
    switch (state) {
    case PatcherState::UpdatingLauncher:
        label.text = fillIn(translate(L"Downloading: %s"), {launcherExecutableName});
        break;
    case PatcherState::CheckingFiles:
    case PatcherState::UpdatingFiles:
    {
        // The path goes where the translation puts its field; the label
        // shortens it there.
        const std::wstring_view pattern = translate(state == PatcherState::CheckingFiles ? L"Checking: %s" : L"Updating: %s");
        // A translation without %s gives npos, which is clamped to the pattern's length: the path
        // then goes at the end and the tail below is empty. With "Checking: %s" the field is 10,
        // so pathStart is 10 and the tail starts at 12, past the two characters of %s.
        const std::size_t field = std::min(pattern.find(L"%s"), pattern.size());
        label.text = pattern.substr(0, field);
        label.pathStart = label.text.size();
        label.pathLength = currentFile.size();
        label.text += currentFile;
        label.text += pattern.substr(std::min(field + 2, pattern.size()));
    }
        break;
    default:
        break;
    }
    // The sign of retrySeconds carries the case: 5 means a retry in 5 s, -5 a server out of reach
    // with the next try in 5 s, so it is negated for display.
    if (paused)
        label.text += fillIn(translate(L" (%s)"), {translate(pausedText)});
    else if (retrySeconds > 0)
        label.text += fillIn(translate(L" (Retrying in %s s\u2026)"), {std::to_wstring(retrySeconds)});
    else if (retrySeconds < 0)
        label.text += L"  " + waitingForConnectionText(-retrySeconds);
    else if (limitBytesPerSecond > 0)
        label.text += fillIn(translate(L" (%s MB/s, limit %s)"), {twoDecimals(speedMBps), speedLimitText(limitBytesPerSecond)});
    else
        label.text += fillIn(translate(L" (%s MB/s)"), {twoDecimals(speedMBps)});
    return label;
}

std::wstring timeRemainingText(std::int64_t seconds)
{
    // 601 s gives "10 minutes", while exactly 600 s still gives "10 min 0 s".
    if (seconds > 600)
        return fillIn(translate(L"%s minutes remaining"), {std::to_wstring(seconds / 60)});
    if (seconds >= 60)
        return fillIn(translate(L"%s min %s s remaining"),
                      {std::to_wstring(seconds / 60), std::to_wstring(seconds % 60)});
    return std::wstring(translate(L"less than a minute remaining"));
}

std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::optional<std::int64_t> secondsLeft, bool paused)
{
    // The cast drops the fraction, so 1,572,864 bytes show as 1 MB and the size is not reached
    // early by rounding.
    auto doneMB = static_cast<std::int64_t>(static_cast<double>(bytesDone) / bytesPerMB);
    auto totalMB = static_cast<std::int64_t>(static_cast<double>(bytesTotal) / bytesPerMB);
    std::wstring left;
    // Tested before secondsLeft, because SpeedMeter keeps its rate through a pause and would still
    // supply a time.
    if (paused && bytesDone < bytesTotal)
        left = translate(pausedTimeText);
    else if (secondsLeft)
        left = timeRemainingText(*secondsLeft);
    else if (bytesDone < bytesTotal)
        left = translate(estimatingText);
    const std::wstring files = std::to_wstring(filesDone), total = std::to_wstring(filesTotal);
    const std::wstring done = std::to_wstring(doneMB), size = std::to_wstring(totalMB);
    if (left.empty())
        return fillIn(translate(L"%s of %s files done (%s of %s MB)"), {files, total, done, size});
    return fillIn(translate(L"%s of %s files done (%s of %s MB, %s)"), {files, total, done, size, left});
}

std::wstring statusWithElapsedTime(std::wstring_view message, std::int64_t elapsedMs)
{
    // Also keeps negative times away from the frame index below.
    if (elapsedMs < elapsedShownAfterMs)
        return std::wstring(message);
    // 7400 ms gives 7 s, and 7 % 3 picks the second frame.
    const std::int64_t seconds = elapsedMs / 1000;
    // One dot of three brighter, moving on every second.
    static constexpr std::wstring_view frames[] = {L"\u2022\u00B7\u00B7", L"\u00B7\u2022\u00B7", L"\u00B7\u00B7\u2022"};
    return std::wstring(message) + L"  " + std::wstring(frames[seconds % 3]) + L" " +
           fillIn(translate(L"%s s"), {std::to_wstring(seconds)});
}

} // namespace orvendal
