#include "app/progress_labels.h"

#include "settings/build_settings.h"
#include "settings/paths.h"

#include <charconv>
#include <cmath>
#include <numeric>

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

BarLabel fileBarLabel(PatcherState state, std::wstring_view currentFile, double speedMBps)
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
    label.text += L" (" + twoDecimals(speedMBps) + L" MB/s)";
    return label;
}

std::int64_t minutesRemaining(std::span<const double> speedHistory, std::int64_t doneMB, std::int64_t totalMB)
{
    if (speedHistory.empty())
        return 0;
    double average = std::accumulate(speedHistory.begin(), speedHistory.end(), 0.5) / static_cast<double>(speedHistory.size());
    double seconds = std::trunc(static_cast<double>(totalMB - doneMB) / average);
    return static_cast<std::int64_t>(seconds) / 60;
}

std::wstring totalBarLabel(std::int32_t filesDone, std::int32_t filesTotal, std::int64_t bytesDone,
                           std::int64_t bytesTotal, std::span<const double> speedHistory)
{
    auto doneMB = static_cast<std::int64_t>(static_cast<double>(bytesDone) / bytesPerMB);
    auto totalMB = static_cast<std::int64_t>(static_cast<double>(bytesTotal) / bytesPerMB);
    std::int32_t fileNumber = filesDone != filesTotal ? filesDone + 1 : filesDone;
    return L"File " + std::to_wstring(fileNumber) + L" of " + std::to_wstring(filesTotal) + L" (" +
           std::to_wstring(doneMB) + L" of " + std::to_wstring(totalMB) + L" MB, " +
           std::to_wstring(minutesRemaining(speedHistory, doneMB, totalMB)) + L" minutes remaining)";
}

} // namespace orvendal
