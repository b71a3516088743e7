#include "app/progress_labels.h"

#include "app/speed_limit.h"

#include "settings/build_settings.h"
#include "settings/paths.h"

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

BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps,
                      std::int32_t retrySeconds, bool paused, std::int64_t limitBytesPerSecond)
{
    BarLabel label;
    switch (state) {
    case PatcherState::UpdatingLauncher:
        label.text = L"Downloading: " + std::wstring(launcherExecutableName);
        break;
    case PatcherState::CheckingFiles:
    case PatcherState::UpdatingFiles:
        label.text = state == PatcherState::CheckingFiles ? L"Checking: " : L"Updating: ";
        label.pathStart = label.text.size();
        label.pathLength = currentFile.size();
        label.text += currentFile;
        break;
    default:
        break;
    }
    if (paused)
        label.text += L" (" + std::wstring(pausedText) + L")";
    else if (retrySeconds > 0)
        label.text += L" (Retrying in " + std::to_wstring(retrySeconds) + L" s\u2026)";
    else if (retrySeconds < 0)
        label.text += L"  " + waitingForConnectionText(-retrySeconds);
    else if (limitBytesPerSecond > 0)
        label.text += L" (" + twoDecimals(speedMBps) + L" MB/s, limit " + speedLimitText(limitBytesPerSecond) + L")";
    else
        label.text += L" (" + twoDecimals(speedMBps) + L" MB/s)";
    return label;
}

std::wstring timeRemainingText(std::int64_t seconds)
{
    if (seconds > 600)
        return std::to_wstring(seconds / 60) + L" minutes remaining";
    if (seconds >= 60)
        return std::to_wstring(seconds / 60) + L" min " + std::to_wstring(seconds % 60) + L" s remaining";
    return L"less than a minute remaining";
}

std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::optional<std::int64_t> secondsLeft, bool paused)
{
    auto doneMB = static_cast<std::int64_t>(static_cast<double>(bytesDone) / bytesPerMB);
    auto totalMB = static_cast<std::int64_t>(static_cast<double>(bytesTotal) / bytesPerMB);
    std::wstring label = std::to_wstring(filesDone) + L" of " + std::to_wstring(filesTotal) + L" files done (" +
                         std::to_wstring(doneMB) + L" of " + std::to_wstring(totalMB) + L" MB";
    if (paused && bytesDone < bytesTotal)
        label += L", " + std::wstring(pausedTimeText);
    else if (secondsLeft)
        label += L", " + timeRemainingText(*secondsLeft);
    else if (bytesDone < bytesTotal)
        label += L", " + std::wstring(estimatingText);
    return label + L")";
}

std::wstring statusWithElapsedTime(std::wstring_view message, std::int64_t elapsedMs)
{
    if (elapsedMs < elapsedShownAfterMs)
        return std::wstring(message);
    const std::int64_t seconds = elapsedMs / 1000;
    // One dot of three brighter, moving on every second.
    static constexpr std::wstring_view frames[] = {L"\u2022\u00B7\u00B7", L"\u00B7\u2022\u00B7", L"\u00B7\u00B7\u2022"};
    return std::wstring(message) + L"  " + std::wstring(frames[seconds % 3]) + L" " + std::to_wstring(seconds) + L" s";
}

} // namespace orvendal
