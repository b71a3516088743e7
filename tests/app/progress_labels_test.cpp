#include "app/progress_labels.h"

#include <gtest/gtest.h>
#include <string>
#include <optional>

namespace orvendal {
namespace {

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(ProgressLabels, FileBarNamesThePhaseThePathAndTheSpeedOrTheWait)
{
    struct Case {
        PatcherState state;
        std::wstring currentFile;
        double speed;
        std::wstring expected;
        std::wstring path; // the part the bar may shorten
        std::int32_t retrySeconds = 0;
        bool paused = false;
        std::int64_t limit = 0;
    };
    const Case cases[] = {
        {PatcherState::CheckingFiles, L"data\\a.pak", 0.0, L"Checking: data\\a.pak (0.00 MB/s)", L"data\\a.pak"},
        {PatcherState::UpdatingFiles, L"data/b.pak", 12.346, L"Updating: data/b.pak (12.35 MB/s)", L"data/b.pak"},
        {PatcherState::UpdatingFiles, L"b.pak", 1.004999, L"Updating: b.pak (1.00 MB/s)", L"b.pak"},
        {PatcherState::UpdatingLauncher, L"Launcher Update", 0.5, L"Downloading: Orvendal.exe (0.50 MB/s)", L""},
        {PatcherState::UpdatingFiles, L"x", 1234.5, L"Updating: x (1234.50 MB/s)", L"x"},
        // While the file's transfer waits to try again, the wait takes the speed's place.
        {PatcherState::UpdatingFiles, L"data/b.pak", 0.0, L"Updating: data/b.pak (Retrying in 8 s\u2026)", L"data/b.pak",
         8},
        {PatcherState::UpdatingLauncher, L"", 0.0, L"Downloading: Orvendal.exe (Retrying in 1 s\u2026)", L"", 1},
        // Under a limit the speed says which; paused, the pause takes the
        // place of the speed and of any wait.
        {PatcherState::UpdatingFiles, L"b.pak", 1.95, L"Updating: b.pak (1.95 MB/s, limit 2 MB/s)", L"b.pak", 0, false,
         2 * 1048576},
        {PatcherState::UpdatingFiles, L"b.pak", 0.3, L"Updating: b.pak (0.30 MB/s, limit 0.5 MB/s)", L"b.pak", 0, false,
         524288},
        {PatcherState::UpdatingFiles, L"b.pak", 1.95, L"Updating: b.pak (Paused)", L"b.pak", 8, true, 2 * 1048576},
        {PatcherState::CheckingFiles, L"a.pak", 80.0, L"Checking: a.pak (Paused)", L"a.pak", 0, true},
        // While it waits for a server it cannot reach, so does that wait.
        {PatcherState::UpdatingFiles, L"data/b.pak", 0.0,
         L"Updating: data/b.pak  Waiting for the connection\u2026 (next try in 8 s)", L"data/b.pak", -8},
    };
    for (const auto& c : cases) {
        const BarLabel label = fileBarLabel(c.state, c.currentFile, c.speed, c.retrySeconds, c.paused, c.limit);
        EXPECT_EQ(label.text, c.expected) << narrow(c.expected);
        EXPECT_EQ(label.text.substr(label.pathStart, label.pathLength), c.path) << narrow(c.expected);
    }
}

TEST(ProgressLabels, TotalBarCountsFinishedFilesMegabytesAndTimeLeft)
{
    constexpr std::int64_t MB = 1048576;
    const std::optional<std::int64_t> unknown;
    struct Case {
        std::int32_t filesDone, filesTotal;
        std::int64_t bytesDone, bytesTotal;
        std::optional<std::int64_t> secondsLeft;
        std::wstring expected;
        bool paused = false;
    };
    const Case cases[] = {
        // Not known yet: said so rather than guessed, while bytes are left.
        {0, 3, 0, 900 * MB, unknown, L"0 of 3 files done (0 of 900 MB, estimating\u2026)"},
        {0, 0, 0, 0, unknown, L"0 of 0 files done (0 of 0 MB)"},
        {3, 3, 900 * MB, 900 * MB, unknown, L"3 of 3 files done (900 of 900 MB)"},
        // Finished files only: the last big one in work is not yet counted.
        {43, 44, 34 * MB, 131 * MB, unknown, L"43 of 44 files done (34 of 131 MB, estimating\u2026)"},
        {3, 3, 900 * MB, 900 * MB, 0, L"3 of 3 files done (900 of 900 MB, less than a minute remaining)"},
        // Megabytes are cut, not rounded.
        {2, 120, 45 * MB + MB - 1, 1210 * MB + 5, 80, L"2 of 120 files done (45 of 1210 MB, 1 min 20 s remaining)"},
        // One minute exactly; a second less is below a minute.
        {0, 1, 0, 120 * MB, 60, L"0 of 1 files done (0 of 120 MB, 1 min 0 s remaining)"},
        {0, 1, 2 * MB, 120 * MB, 59, L"0 of 1 files done (2 of 120 MB, less than a minute remaining)"},
        // Ten minutes still in minutes and seconds; above, whole minutes.
        {0, 1, 0, 1200 * MB, 600, L"0 of 1 files done (0 of 1200 MB, 10 min 0 s remaining)"},
        {0, 1, 0, 1204 * MB, 602, L"0 of 1 files done (0 of 1204 MB, 10 minutes remaining)"},
        // Beyond 4 GiB.
        {0, 1, 4096 * MB, 10240 * MB, 614, L"0 of 1 files done (4096 of 10240 MB, 10 minutes remaining)"},
        // More done than announced (a file grew): nothing to estimate.
        {1, 1, 11 * MB, 10 * MB, unknown, L"1 of 1 files done (11 of 10 MB)"},
        // Paused: said so in place of the time, known or not.
        {2, 120, 45 * MB, 1210 * MB, 80, L"2 of 120 files done (45 of 1210 MB, paused)", true},
        {0, 3, 0, 900 * MB, unknown, L"0 of 3 files done (0 of 900 MB, paused)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(totalBarLabel(c.filesDone, c.filesTotal, c.bytesDone, c.bytesTotal, c.secondsLeft, c.paused), c.expected)
            << narrow(c.expected);
}

// A status that stands while work goes on shows its time and a moving sign.
TEST(ProgressLabels, AStandingStatusShowsItsTimeAndMoves)
{
    const std::wstring message = L"Downloading latest patch info...";
    EXPECT_EQ(statusWithElapsedTime(message, 0), message);
    EXPECT_EQ(statusWithElapsedTime(message, elapsedShownAfterMs - 1), message);
    const std::wstring at3 = statusWithElapsedTime(message, 3000);
    const std::wstring at4 = statusWithElapsedTime(message, 4999);
    EXPECT_EQ(at3.substr(0, message.size()), message);
    EXPECT_TRUE(at3.ends_with(L" 3 s")) << narrow(at3);
    EXPECT_TRUE(at4.ends_with(L" 4 s")) << narrow(at4);
    // The sign differs from one second to the next, and comes round again.
    EXPECT_NE(at3.substr(message.size(), 5), at4.substr(message.size(), 5));
    EXPECT_EQ(statusWithElapsedTime(message, 6000).substr(0, at3.size() - 3), at3.substr(0, at3.size() - 3));
    EXPECT_TRUE(statusWithElapsedTime(message, 125000).ends_with(L" 125 s"));
}

} // namespace
} // namespace orvendal
