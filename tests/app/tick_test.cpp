// The tick on a real launcher window: what it makes of the patcher's
// published state, and what the buttons' clicks do.

#include "app/tick_fixture.h"

namespace orvendal::test {
namespace {

TEST_F(Tick, StatusMessageReplacesTheBars)
{
    patcher().statusMessage.set(L"Checking for updates...");
    window->fileProgressBar.setVisible(true, *window);
    window->totalProgressBar.setVisible(true, *window);
    window->tick();
    EXPECT_EQ(window->statusText, L"Checking for updates...");
    EXPECT_FALSE(window->fileProgressBar.visible());
    EXPECT_FALSE(window->totalProgressBar.visible());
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
    EXPECT_TRUE(window->fileProgressBar.visible());
    EXPECT_TRUE(window->totalProgressBar.visible());
    EXPECT_TRUE(sameRect(window->fileProgressBar, window->layout.fileBar));
    // The first sample after a start measures from time zero: no speed yet.
    EXPECT_EQ(window->fileProgressBar.label(), L"Checking: data\\textures\\terrain_of_the_ashen_vale.tex (0.00 MB/s)");
    EXPECT_EQ(window->fileProgressBar.label().substr(window->fileProgressBar.labelPathStart(),
                                                   window->fileProgressBar.labelPathLength()),
              L"data\\textures\\terrain_of_the_ashen_vale.tex");
    EXPECT_EQ(window->fileProgressBar.value(), 50);
    EXPECT_EQ(window->fileProgressBar.maximum(), 100);
    // That sample of (almost) nothing averages with the 0.5 the sum starts
    // at: 1165 MB at 0.5 MB/s.
    EXPECT_EQ(window->totalProgressBar.label(), L"2 of 5 files done (45 of 1210 MB, 38 minutes remaining)");
    EXPECT_EQ(window->totalProgressBar.value(), 45 * MB);
    EXPECT_EQ(window->totalProgressBar.maximum(), 1210 * MB);
}

TEST_F(Tick, LauncherUpdateUsesOneBarInTheLowerRowAndTheCaption)
{
    showProgress(PatcherState::UpdatingLauncher, L"Launcher Update", 10, 1000);
    patcher().launcherUpdateText.set(L"Updating your launcher to v1.03");
    window->tick();
    EXPECT_TRUE(window->infoBoxVisible);
    EXPECT_EQ(window->infoText, L"Updating your launcher to v1.03");
    EXPECT_FALSE(window->totalProgressBar.visible());
    EXPECT_TRUE(window->fileProgressBar.visible());
    EXPECT_EQ(window->fileProgressBar.rect().top, window->totalProgressBar.rect().top);
    EXPECT_EQ(window->fileProgressBar.rect().bottom, window->totalProgressBar.rect().bottom);
    EXPECT_EQ(window->fileProgressBar.label(), L"Downloading: Orvendal.exe (0.00 MB/s)");

    // A failed launcher update goes on with the game files: the bar goes home.
    showProgress(PatcherState::CheckingFiles, L"a.dat", 0, 100);
    window->tick();
    EXPECT_FALSE(window->infoBoxVisible);
    EXPECT_TRUE(window->infoText.empty());
    EXPECT_TRUE(window->totalProgressBar.visible());
    EXPECT_TRUE(sameRect(window->fileProgressBar, window->layout.fileBar));
}

TEST_F(Tick, SpeedIsSampledAtMostTwiceASecondAndKeepsTheLast100)
{
    showProgress(PatcherState::UpdatingFiles, L"a.dat", 0, 200 * MB);
    window->tick(); // first sample, from time zero
    window->speedHistory.clear();

    // Two megabytes since a sample about a second ago: the tick reads the
    // clock between the reads just before and after it.
    const std::int64_t sampledAt = platform::monotonicMs() - 1000;
    window->speedSampleTimeMs = sampledAt;
    patcher().fileProgress = 2 * MB;
    patcher().bytesDone = 2 * MB;
    const std::int64_t before = platform::monotonicMs();
    window->tick();
    const std::int64_t after = platform::monotonicMs();
    ASSERT_EQ(window->speedHistory.size(), 1u);
    const double slowest = 2.0 / (static_cast<double>(after - sampledAt) / 1000.0);
    const double fastest = 2.0 / (static_cast<double>(before - sampledAt) / 1000.0);
    EXPECT_GE(window->currentSpeed, slowest - 1e-9);
    EXPECT_LE(window->currentSpeed, fastest + 1e-9);
    EXPECT_NE(window->fileProgressBar.label().find(L" MB/s)"), std::wstring::npos);

    // Within 500 ms of the last sample the speed stays as it was (a sample
    // time a minute ahead is "just now" however long this machine takes).
    window->speedSampleTimeMs = platform::monotonicMs() + 60000;
    patcher().fileProgress = 3 * MB;
    patcher().bytesDone = 3 * MB;
    window->tick();
    EXPECT_EQ(window->speedHistory.size(), 1u);
    EXPECT_EQ(window->fileProgressBar.value(), 3 * MB);

    for (int i = 0; i < 120; ++i) {
        window->speedSampleTimeMs = platform::monotonicMs() - 600;
        patcher().fileProgress = patcher().fileProgress + MB;
        patcher().bytesDone = patcher().bytesDone + MB;
        window->tick();
    }
    EXPECT_EQ(window->speedHistory.size(), 100u);

    // An unchanged file bar takes no sample, however long it waited.
    window->speedSampleTimeMs = platform::monotonicMs() - 5000;
    const std::int64_t lastSample = window->speedSampleTimeMs;
    window->tick();
    EXPECT_EQ(window->speedSampleTimeMs, lastSample);
}

// With several files on the way the speed is that of all of them together:
// the bar's file moved 1 MB while the phase moved 8 MB. The launcher's
// download, alone in its phase, is measured by its own bytes.
TEST_F(Tick, SpeedFollowsThePhaseNotTheOneFileShown)
{
    struct Case {
        PatcherState state;
        std::int32_t fileMoved;
        std::int32_t phaseMoved;
        double expectedMB;
    };
    const Case cases[] = {
        {PatcherState::UpdatingFiles, 1 * MB, 8 * MB, 8},
        {PatcherState::CheckingFiles, 1 * MB, 8 * MB, 8},
        {PatcherState::UpdatingLauncher, 1 * MB, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        showProgress(c.state, L"a.dat", 0, 100 * MB);
        patcher().bytesDone = 10 * MB;
        window->speedSampleTimeMs = 0; // a sample now, as the starting point
        window->tick();
        const std::int64_t sampledAt = platform::monotonicMs() - 1000;
        window->speedSampleTimeMs = sampledAt;
        patcher().fileProgress = c.fileMoved;
        patcher().bytesDone = 10 * MB + c.phaseMoved;
        const std::int64_t before = platform::monotonicMs();
        window->tick();
        const std::int64_t after = platform::monotonicMs();
        EXPECT_GE(window->currentSpeed, c.expectedMB / (static_cast<double>(after - sampledAt) / 1000.0) - 1e-9);
        EXPECT_LE(window->currentSpeed, c.expectedMB / (static_cast<double>(before - sampledAt) / 1000.0) + 1e-9);
    }
}

TEST_F(Tick, EndOfARunEnablesPlayAndRepairWhateverTheResult)
{
    for (PatcherState running : {PatcherState::Idle, PatcherState::CheckingFiles, PatcherState::UpdatingFiles}) {
        patcher().state = running;
        window->tick();
        EXPECT_TRUE(window->playButton.disabled());
        EXPECT_TRUE(window->repairButton.disabled());
    }
    for (PatcherState result : {PatcherState::Finished, PatcherState::DownloadFailed, PatcherState::LocalFilesFailed}) {
        window->playButton.setDisabled(true, *window);
        window->repairButton.setDisabled(true, *window);
        patcher().state = result;
        window->tick();
        EXPECT_FALSE(window->playButton.disabled()) << static_cast<int>(result);
        EXPECT_FALSE(window->repairButton.disabled()) << static_cast<int>(result);
    }
}

TEST_F(Tick, ReportAnswersReachTheWaitingPatcherThread)
{
    struct Case {
        const char* what;
        ImageButton LauncherWindow::*button;
        bool goOn;
    };
    const Case cases[] = {
        {"Continue anyways", &LauncherWindow::continueAnywayButton, true},
        {"Try again", &LauncherWindow::retryButton, false},
    };
    PatchFileEntry unreadable;
    unreadable.path = "a.dat";
    unreadable.failed = true;
    unreadable.errorText = L"failed to open for checking";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier report was answered the other way.
        patcher().reportContinue = !c.goOn;
        auto answer = std::async(std::launch::async, [&] {
            return patcher().reportFailedFiles({unreadable}, L"Following files could not be checked:\n");
        });
        ASSERT_TRUE(tickUntil(*window, [&] { return window->messageMode; }, 10s));
        EXPECT_TRUE(window->overlayVisible);

        // Nothing else moves while the overlay is open.
        const std::wstring caption = c.goOn ? L"Checking for updates..." : L"Downloading latest patch info...";
        patcher().statusMessage.set(caption);
        window->tick();
        EXPECT_NE(window->statusText, caption);

        click(*window, (*window).*c.button);
        window->tick();
        if (answer.wait_for(2s) != std::future_status::ready) {
            ADD_FAILURE() << "the patcher thread still waits";
            patcher().reportPending = false;
        }
        EXPECT_EQ(answer.get(), c.goOn);
        EXPECT_FALSE(window->overlayVisible);
        EXPECT_FALSE(window->messageMode);
        EXPECT_FALSE(((*window).*c.button).clickPending());
        endRun(*window); // "Try again" started a repair run
    }
}

TEST_F(Tick, AboutOverlayHoldsBackAReportUntilItIsClosed)
{
    window->menuOpen = true;
    window->aboutButton.click();
    window->tick();
    ASSERT_TRUE(window->aboutMode);
    EXPECT_FALSE(window->menuOpen);

    patcher().reportPending = true;
    window->tick();
    EXPECT_FALSE(window->messageMode);

    window->continueButton.click();
    window->tick();
    EXPECT_FALSE(window->aboutMode);
    EXPECT_FALSE(window->overlayVisible);

    window->tick();
    EXPECT_TRUE(window->messageMode);
    EXPECT_TRUE(window->overlayVisible);
}

// Stop asks the run to end and closes the window once it has; a report the
// run raises meanwhile is answered with stop, as nobody is left to answer it.
TEST_F(Tick, StopClosesTheWindowOnceTheRunHasEnded)
{
    patcher().state = PatcherState::UpdatingFiles;
    click(*window, window->closeButton);
    window->tick();
    ASSERT_EQ(window->currentView(), View::Closing);
    EXPECT_TRUE(window->running);

    click(*window, window->stopButton);
    window->tick();
    EXPECT_TRUE(patcher().stopRequested);
    EXPECT_TRUE(window->running) << "the run has not ended yet";
    EXPECT_FALSE(window->overlayVisible);

    patcher().reportContinue = true;
    patcher().reportPending = true;
    window->tick();
    EXPECT_FALSE(patcher().reportPending);
    EXPECT_FALSE(patcher().reportContinue);
    EXPECT_FALSE(window->messageMode);
    EXPECT_TRUE(window->running);

    patcher().state = PatcherState::LocalFilesFailed;
    window->tick();
    EXPECT_FALSE(window->running);
    EXPECT_TRUE(window->playButton.disabled()) << "a closing window offers nothing more";
}

// Keep updating (Escape) leaves the run alone; a report raised while the
// question stood comes next.
TEST_F(Tick, KeepUpdatingReturnsToTheRunAndAReportWaitsBehindTheQuestion)
{
    patcher().state = PatcherState::CheckingFiles;
    window->windowProc({platform::WindowEventType::CloseRequest});
    ASSERT_TRUE(window->closeQuestion);
    patcher().reportPending = true;
    window->tick();
    EXPECT_FALSE(window->messageMode);

    platform::WindowEvent escape{platform::WindowEventType::KeyDown};
    escape.key = platform::Key::Escape;
    window->windowProc(escape);
    window->tick();
    EXPECT_FALSE(window->closeQuestion);
    EXPECT_FALSE(patcher().stopRequested);
    EXPECT_TRUE(window->running);

    window->tick();
    EXPECT_TRUE(window->messageMode);
    EXPECT_TRUE(window->overlayVisible);
    patcher().reportPending = false;
}

TEST_F(Tick, GearTogglesTheMenu)
{
    for (bool expected : {true, false, true}) {
        window->menuButton.click();
        window->tick();
        EXPECT_EQ(window->menuOpen, expected);
    }
}

TEST_F(Tick, NewsThatFillsNoPanelIsReadOnceAndNotOnEveryTick)
{
    patcher().statusMessage.set(L"Checking for updates...");
    window->tick();
    window->updateWindow();
    ASSERT_FALSE(window->updateWindow());

    // One to three usable lines make no entry.
    patcher().newsText.set(L"15.12\nOnly a headline and a line\n\n");
    window->tick();
    EXPECT_EQ(window->newsCount, 0);
    window->updateWindow();
    for (int i = 0; i < 3; ++i) {
        window->tick();
        EXPECT_FALSE(window->updateWindow()) << "tick " << i << " repainted";
    }

    // A new text is read again.
    patcher().newsText.set(L"15.12\nHeadline\nMore\nhttps://example.invalid/\n");
    window->tick();
    EXPECT_EQ(window->newsCount, 1);
}

TEST_F(Tick, RepairStartsANewRunAfterThePreviousOneEnded)
{
    window->startPatcher(false);
    window->patcherThread.join();
    window->patcherThread = std::thread(); // joined; startPatcher must cope with an empty thread
    ASSERT_TRUE(runHasEnded(patcher().state));
    window->tick();
    ASSERT_FALSE(window->repairButton.disabled());

    window->menuOpen = true;
    window->repairButton.click();
    window->tick();
    EXPECT_TRUE(patcher().repairMode);
    EXPECT_FALSE(window->menuOpen);
    EXPECT_TRUE(window->playButton.disabled());
    EXPECT_TRUE(window->repairButton.disabled());

    // The closed port is tried again with growing delays before the run ends.
    for (int i = 0; i < 6000 && !runHasEnded(patcher().state); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(runHasEnded(patcher().state));
    window->tick();
    EXPECT_FALSE(window->playButton.disabled());
    EXPECT_FALSE(window->repairButton.disabled());
}

} // namespace
} // namespace orvendal::test
