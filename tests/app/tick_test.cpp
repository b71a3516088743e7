// The tick on a real launcher window (SDL's offscreen driver): what it makes
// of the patcher's published state, and what the buttons' clicks do.

#include "support/temp_dir.h"
#include "platform/clock.h"
#include "window/window_fixture.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int32_t MB = 1048576;

class Tick : public ::testing::Test {
protected:
    Tick() : window(screenForWindowHeight(540)) {}

    ~Tick() override
    {
        if (window->patcherThread.joinable())
            window->patcherThread.join();
    }

    Patcher& patcher() { return window->patcher; }

    // A phase that shows per-file progress.
    void showProgress(PatcherState state, const std::wstring& file, std::int32_t progress, std::int32_t maximum)
    {
        patcher().statusMessage.set(L"");
        patcher().state = state;
        patcher().currentFile.set(file);
        patcher().fileProgress = progress;
        patcher().fileProgressMax = maximum;
    }

    static bool sameRect(const ProgressBar& bar, const platform::Rect& rect)
    {
        return bar.left == rect.left && bar.top == rect.top && bar.right == rect.right && bar.bottom == rect.bottom;
    }

    TestWindow window;
};

TEST_F(Tick, StatusMessageReplacesTheBars)
{
    patcher().statusMessage.set(L"Checking for updates...");
    window->fileProgressBar.visible = true;
    window->totalProgressBar.visible = true;
    window->tick();
    EXPECT_EQ(window->statusText, L"Checking for updates...");
    EXPECT_FALSE(window->fileProgressBar.visible);
    EXPECT_FALSE(window->totalProgressBar.visible);
}

TEST_F(Tick, ProgressModeLabelsBothBars)
{
    showProgress(PatcherState::CheckingFiles, L"data\\textures\\terrain_of_the_ashen_vale.tex", 50, 100);
    patcher().filesDone = 2;
    patcher().filesTotal = 5;
    patcher().bytesDone = 45 * MB;
    patcher().bytesTotal = 1210 * MB;
    window->tick();

    EXPECT_TRUE(window->statusText.empty());
    EXPECT_TRUE(window->fileProgressBar.visible);
    EXPECT_TRUE(window->totalProgressBar.visible);
    EXPECT_TRUE(sameRect(window->fileProgressBar, window->fileBarHome));
    // The first sample after a start measures from time zero: no speed yet.
    EXPECT_EQ(window->fileProgressBar.label, L"Checking: ...ain_of_the_ashen_vale.tex (0.00 MB/s)");
    EXPECT_EQ(window->fileProgressBar.value, 50);
    EXPECT_EQ(window->fileProgressBar.maximum, 100);
    // That sample of (almost) nothing averages with the 0.5 the sum starts
    // at: 1165 MB at 0.5 MB/s.
    EXPECT_EQ(window->totalProgressBar.label, L"File 3 of 5 (45 of 1210 MB, 38 minutes remaining)");
    EXPECT_EQ(window->totalProgressBar.value, 45 * MB);
    EXPECT_EQ(window->totalProgressBar.maximum, 1210 * MB);
}

TEST_F(Tick, LauncherUpdateUsesOneBarInTheLowerRowAndTheCaption)
{
    showProgress(PatcherState::UpdatingLauncher, L"Launcher Update", 10, 1000);
    patcher().launcherUpdateText.set(L"Updating your launcher to v1.03");
    window->tick();
    EXPECT_TRUE(window->infoBoxVisible);
    EXPECT_EQ(window->infoText, L"Updating your launcher to v1.03");
    EXPECT_FALSE(window->totalProgressBar.visible);
    EXPECT_TRUE(window->fileProgressBar.visible);
    EXPECT_EQ(window->fileProgressBar.top, window->totalProgressBar.top);
    EXPECT_EQ(window->fileProgressBar.bottom, window->totalProgressBar.bottom);
    EXPECT_EQ(window->fileProgressBar.label, L"Downloading: Orvendal.exe (0.00 MB/s)");

    // A failed launcher update goes on with the game files: the bar goes home.
    showProgress(PatcherState::CheckingFiles, L"a.dat", 0, 100);
    window->tick();
    EXPECT_FALSE(window->infoBoxVisible);
    EXPECT_TRUE(window->infoText.empty());
    EXPECT_TRUE(window->totalProgressBar.visible);
    EXPECT_TRUE(sameRect(window->fileProgressBar, window->fileBarHome));
}

TEST_F(Tick, SpeedIsSampledAtMostTwiceASecondAndKeepsTheLast100)
{
    showProgress(PatcherState::UpdatingFiles, L"a.dat", 0, 200 * MB);
    window->tick(); // first sample, from time zero
    window->speedHistory.clear();

    // Two megabytes in one second.
    window->speedSampleTimeMs = platform::wallClockMs() - 1000;
    patcher().fileProgress = 2 * MB;
    window->tick();
    ASSERT_EQ(window->speedHistory.size(), 1u);
    EXPECT_NEAR(window->currentSpeed, 2.0, 0.05);
    EXPECT_NE(window->fileProgressBar.label.find(L" MB/s)"), std::wstring::npos);

    // Within 500 ms of the last sample the speed stays as it was.
    patcher().fileProgress = 3 * MB;
    window->tick();
    EXPECT_EQ(window->speedHistory.size(), 1u);
    EXPECT_EQ(window->fileProgressBar.value, 3 * MB);

    for (int i = 0; i < 120; ++i) {
        window->speedSampleTimeMs = platform::wallClockMs() - 600;
        patcher().fileProgress = patcher().fileProgress + MB;
        window->tick();
    }
    EXPECT_EQ(window->speedHistory.size(), 100u);

    // An unchanged file bar takes no sample, however long it waited.
    window->speedSampleTimeMs = platform::wallClockMs() - 5000;
    std::int64_t before = window->speedSampleTimeMs;
    window->tick();
    EXPECT_EQ(window->speedSampleTimeMs, before);
}

TEST_F(Tick, EndOfARunEnablesPlayAndRepairWhateverTheResult)
{
    for (PatcherState running : {PatcherState::Idle, PatcherState::CheckingFiles, PatcherState::UpdatingFiles}) {
        patcher().state = running;
        window->tick();
        EXPECT_TRUE(window->playButton.disabled);
        EXPECT_TRUE(window->repairButton.disabled);
    }
    for (PatcherState result : {PatcherState::Finished, PatcherState::DownloadFailed, PatcherState::LocalFilesFailed}) {
        window->playButton.disabled = true;
        window->repairButton.disabled = true;
        patcher().state = result;
        window->tick();
        EXPECT_FALSE(window->playButton.disabled) << static_cast<int>(result);
        EXPECT_FALSE(window->repairButton.disabled) << static_cast<int>(result);
    }
}

TEST_F(Tick, ReportIsAnsweredInTheOrderThePatcherReadsIt)
{
    patcher().reportText.set(L"Following files could not be checked:\n\na.dat (Error: x)\n\n");
    patcher().reportPending = true;
    window->tick();
    EXPECT_TRUE(window->overlayVisible);
    EXPECT_TRUE(window->messageMode);

    // Nothing else moves while the overlay is open.
    patcher().statusMessage.set(L"Checking for updates...");
    window->tick();
    EXPECT_NE(window->statusText, L"Checking for updates...");

    window->continueAnywayButton.clicked = true;
    window->tick();
    EXPECT_TRUE(patcher().reportContinue);
    EXPECT_FALSE(patcher().reportPending);
    EXPECT_FALSE(window->overlayVisible);
    EXPECT_FALSE(window->messageMode);
    EXPECT_FALSE(window->continueAnywayButton.clicked);
}

TEST_F(Tick, AboutOverlayHoldsBackAReportUntilItIsClosed)
{
    window->menuOpen = true;
    window->aboutButton.clicked = true;
    window->tick();
    ASSERT_TRUE(window->aboutMode);
    EXPECT_FALSE(window->menuOpen);

    patcher().reportPending = true;
    window->tick();
    EXPECT_FALSE(window->messageMode);

    window->continueButton.clicked = true;
    window->tick();
    EXPECT_FALSE(window->aboutMode);
    EXPECT_FALSE(window->overlayVisible);

    window->tick();
    EXPECT_TRUE(window->messageMode);
    EXPECT_TRUE(window->overlayVisible);
}

TEST_F(Tick, GearTogglesTheMenu)
{
    for (bool expected : {true, false, true}) {
        window->menuButton.clicked = true;
        window->tick();
        EXPECT_EQ(window->menuOpen, expected);
    }
}

TEST_F(Tick, PlayEndsTheLauncherOnlyWhenTheGameStarts)
{
    window->playButton.disabled = false;
    window->playButton.clicked = true;
    window->running = true;
    window->tick(); // no game installed yet
    EXPECT_TRUE(window->running);
    EXPECT_FALSE(window->playButton.disabled);

    fs::path client = window.programDirectory.write("system/Velquin.exe",
                                                    "#!/bin/sh\necho started >\"$(dirname \"$0\")/started\"\n");
    fs::permissions(client, fs::perms::owner_all);
    window->playButton.clicked = true;
    window->tick();
    EXPECT_FALSE(window->running);
    fs::path started = window.programDirectory.path() / "system" / "started";
    for (int i = 0; i < 100 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(window.programDirectory.read("system/started"), "started\n");
}

TEST_F(Tick, RepairStartsANewRunAfterThePreviousOneEnded)
{
    // The window's deployment names no reachable server: each run ends at once.
    window->startPatcher(false);
    window->patcherThread.join();
    window->patcherThread = std::thread(); // joined; startPatcher must cope with an empty thread
    ASSERT_TRUE(runHasEnded(patcher().state));
    window->tick();
    ASSERT_FALSE(window->repairButton.disabled);

    window->menuOpen = true;
    window->repairButton.clicked = true;
    window->tick();
    EXPECT_TRUE(patcher().repairMode);
    EXPECT_FALSE(window->menuOpen);
    EXPECT_TRUE(window->playButton.disabled);
    EXPECT_TRUE(window->repairButton.disabled);

    for (int i = 0; i < 500 && !runHasEnded(patcher().state); ++i)
        std::this_thread::sleep_for(10ms);
    window->tick();
    EXPECT_FALSE(window->playButton.disabled);
    EXPECT_FALSE(window->repairButton.disabled);
}

} // namespace
} // namespace orvendal::test
