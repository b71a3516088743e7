#include "app/progress_labels.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvendal {
namespace {

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(ProgressLabels, FileBarNamesThePhaseThePathAndTheSpeed)
{
    struct Case {
        PatcherState state;
        std::wstring currentFile;
        double speed;
        std::wstring expected;
        std::wstring path; // the part the bar may shorten
    };
    const Case cases[] = {
        {PatcherState::CheckingFiles, L"data\\a.pak", 0.0, L"Checking: data\\a.pak (0.00 MB/s)", L"data\\a.pak"},
        {PatcherState::UpdatingFiles, L"data/b.pak", 12.346, L"Updating: data/b.pak (12.35 MB/s)", L"data/b.pak"},
        {PatcherState::UpdatingFiles, L"b.pak", 1.004999, L"Updating: b.pak (1.00 MB/s)", L"b.pak"},
        {PatcherState::UpdatingLauncher, L"Launcher Update", 0.5, L"Downloading: Orvendal.exe (0.50 MB/s)", L""},
        {PatcherState::UpdatingFiles, L"x", 1234.5, L"Updating: x (1234.50 MB/s)", L"x"},
    };
    for (const auto& c : cases) {
        const BarLabel label = fileBarLabel(c.state, c.currentFile, c.speed);
        EXPECT_EQ(label.text, c.expected) << narrow(c.expected);
        EXPECT_EQ(label.text.substr(label.pathStart, label.pathLength), c.path) << narrow(c.expected);
    }
}

TEST(ProgressLabels, TotalBarCountsFilesMegabytesAndMinutes)
{
    constexpr std::int64_t MB = 1048576;
    struct Case {
        std::int32_t filesDone, filesTotal;
        std::int64_t bytesDone, bytesTotal;
        std::vector<double> history;
        std::wstring expected;
    };
    const Case cases[] = {
        // No sample yet: the average is infinite and no time is left.
        {0, 3, 0, 900 * MB, {}, L"File 1 of 3 (0 of 900 MB, 0 minutes remaining)"},
        // All done: the last file is N of N, not N + 1.
        {3, 3, 900 * MB, 900 * MB, {10.0}, L"File 3 of 3 (900 of 900 MB, 0 minutes remaining)"},
        {0, 0, 0, 0, {}, L"File 0 of 0 (0 of 0 MB, 0 minutes remaining)"},
        // Megabytes are cut, not rounded.
        {2, 120, 45 * MB + MB - 1, 1210 * MB + 5, {}, L"File 3 of 120 (45 of 1210 MB, 0 minutes remaining)"},
        // (0.5 + 1.5) / 1 = 2 MB/s; 840 MB left -> 420 s -> 7 minutes.
        {2, 120, 60 * MB, 900 * MB, {1.5}, L"File 3 of 120 (60 of 900 MB, 7 minutes remaining)"},
        // (0.5 + 1 + 2) / 2 = 1.75 MB/s; 119 MB -> 68 s -> 1 minute.
        {0, 2, 1 * MB, 120 * MB, {1.0, 2.0}, L"File 1 of 2 (1 of 120 MB, 1 minutes remaining)"},
        // Seconds are cut before minutes: (0.5 + 0.5) / 1 = 1 MB/s, 119 MB -> 1 minute.
        {0, 2, 1 * MB, 120 * MB, {0.5}, L"File 1 of 2 (1 of 120 MB, 1 minutes remaining)"},
        // Beyond 4 GiB: (0.5 + 9.5) / 1 = 10 MB/s; 6144 MB left -> 614 s -> 10 minutes.
        {0, 1, 4096 * MB, 10240 * MB, {9.5}, L"File 1 of 1 (4096 of 10240 MB, 10 minutes remaining)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(totalBarLabel(c.filesDone, c.filesTotal, c.bytesDone, c.bytesTotal, c.history), c.expected)
            << narrow(c.expected);
}

} // namespace
} // namespace orvendal
