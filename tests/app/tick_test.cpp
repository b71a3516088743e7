// The tick on a real Launcher: what it makes of the patcher's published
// state, what the widgets' clicks do, and when it has nothing left to do.

#include "app/tick_fixture.h"
#include "platform/text_encoding.h"

namespace orvendal::test {
namespace {

TEST_F(Tick, StatusMessageReplacesTheBars)
{
    showProgress(PatcherState::CheckingFiles, L"a.dat", 1, 2);
    tick();
    ASSERT_TRUE(window().fileBar().visible());
    patcher().statusMessage.set(L"Checking for updates...");
    tick();
    EXPECT_EQ(window().statusText(), L"Checking for updates...");
    EXPECT_FALSE(window().fileBar().visible());
    EXPECT_FALSE(window().totalBar().visible());
}

TEST_F(Tick, ProgressModeLabelsBothBars)
{
    showProgress(PatcherState::CheckingFiles, L"data\\textures\\terrain_of_the_ashen_vale.tex", 50, 100);
    patcher().filesDone = 2;
    patcher().filesTotal = 5;
    patcher().bytesDone = 45 * MB;
    patcher().bytesTotal = 1210 * MB;
    tick();

    const ProgressBar& file = window().fileBar();
    const ProgressBar& total = window().totalBar();
    EXPECT_TRUE(window().statusText().empty());
    EXPECT_TRUE(file.visible());
    EXPECT_TRUE(total.visible());
    EXPECT_EQ(file.rect(), window().layout().fileBar);
    // The first sample after a start measures from time zero: no speed yet.
    EXPECT_EQ(file.label(), L"Checking: data\\textures\\terrain_of_the_ashen_vale.tex (0.00 MB/s)");
    EXPECT_EQ(file.label().substr(file.labelPathStart(), file.labelPathLength()),
              L"data\\textures\\terrain_of_the_ashen_vale.tex");
    EXPECT_EQ(file.value(), 50);
    EXPECT_EQ(file.maximum(), 100);
    // Nothing measured yet: no guess.
    EXPECT_EQ(total.label(), L"2 of 5 files done (45 of 1210 MB, estimating\u2026)");
    EXPECT_EQ(total.value(), 45 * MB);
    EXPECT_EQ(total.maximum(), 1210 * MB);
}

// While the file's transfer waits for a server it cannot reach, the wait
// takes the speed's place, and the speed comes back once bytes do.
TEST_F(Tick, AWaitForTheConnectionTakesTheSpeedsPlace)
{
    showProgress(PatcherState::UpdatingFiles, L"data/a.pak", 5, 10);
    patcher().fileRetrySeconds = -8;
    tick();
    EXPECT_EQ(window().fileBar().label(), L"Updating: data/a.pak  Waiting for the connection\u2026 (next try in 8 s)");
    patcher().fileRetrySeconds = -7;
    tick();
    EXPECT_EQ(window().fileBar().label(), L"Updating: data/a.pak  Waiting for the connection\u2026 (next try in 7 s)");
    patcher().fileRetrySeconds = 0;
    patcher().fileProgress = 6;
    tick();
    EXPECT_TRUE(window().fileBar().label().starts_with(L"Updating: data/a.pak ("));
    EXPECT_TRUE(window().fileBar().label().ends_with(L" MB/s)"));
}

TEST_F(Tick, LauncherUpdateUsesOneBarInTheLowerRowAndTheCaption)
{
    showProgress(PatcherState::UpdatingLauncher, L"Launcher Update", 10, 1000);
    patcher().launcherUpdateText.set(L"Updating your launcher to v1.03");
    tick();
    EXPECT_TRUE(window().infoBoxVisible());
    EXPECT_EQ(window().infoText(), L"Updating your launcher to v1.03");
    EXPECT_FALSE(window().totalBar().visible());
    EXPECT_TRUE(window().fileBar().visible());
    EXPECT_EQ(window().fileBar().rect(), window().layout().totalBar);
    EXPECT_EQ(window().fileBar().label(), L"Downloading: Orvendal.exe (0.00 MB/s)");

    // A failed launcher update goes on with the game files: the bar goes home.
    showProgress(PatcherState::CheckingFiles, L"a.dat", 0, 100);
    tick();
    EXPECT_FALSE(window().infoBoxVisible());
    EXPECT_TRUE(window().infoText().empty());
    EXPECT_TRUE(window().totalBar().visible());
    EXPECT_EQ(window().fileBar().rect(), window().layout().fileBar);
}

// With several files on the way the speed is that of all of them together:
// the bar's file moved 1 MB while the phase moved 8 MB. The launcher's
// download, alone in its phase, is measured by its own bytes. A bar that
// stops shows that nothing arrives.
TEST_F(Tick, SpeedFollowsThePhaseNotTheOneFileShown)
{
    struct Case {
        PatcherState state;
        std::int32_t fileMoved;
        std::int32_t phaseMoved;
        const wchar_t* speed;
    };
    const Case cases[] = {
        {PatcherState::UpdatingFiles, 1 * MB, 8 * MB, L"(8.00 MB/s)"},
        {PatcherState::CheckingFiles, 1 * MB, 8 * MB, L"(8.00 MB/s)"},
        {PatcherState::UpdatingLauncher, 1 * MB, 0, L"(1.00 MB/s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TestLauncher fresh(screenForWindowHeight(540));
        Patcher& p = fresh.patcher();
        p.statusMessage.set(L"");
        p.state = c.state;
        p.currentFile.set(L"a.dat");
        p.fileProgressMax = 100 * MB;
        p.bytesDone = 10 * MB;
        fresh->tick(); // the run's first sample
        fresh.advance(1000ms);
        p.fileProgress = c.fileMoved;
        p.bytesDone = 10 * MB + c.phaseMoved;
        fresh->tick();
        const std::wstring label = fresh.window().fileBar().label();
        EXPECT_TRUE(label.ends_with(c.speed)) << platform::toUtf8(label);

        fresh.advance(5000ms);
        fresh->tick();
        EXPECT_TRUE(fresh.window().fileBar().label().ends_with(L"(0.00 MB/s)"))
            << platform::toUtf8(fresh.window().fileBar().label());
    }
}

// The time left is that of the phase under way: the check's reading speed
// says nothing of the downloads after it.
TEST_F(Tick, EachPhaseEstimatesItsTimeLeftAfresh)
{
    showProgress(PatcherState::CheckingFiles, L"a.dat", 0, 100 * MB);
    patcher().bytesTotal = 1000 * MB;
    for (int second = 0; second <= 4; ++second) {
        patcher().bytesDone = second * 100 * MB;
        tick();
        launcher.advance(1000ms);
    }
    EXPECT_EQ(window().totalBar().label(), L"0 of 0 files done (400 of 1000 MB, less than a minute remaining)");

    showProgress(PatcherState::UpdatingFiles, L"a.dat", 0, 100 * MB);
    patcher().bytesDone = 0;
    patcher().bytesTotal = 200 * MB;
    tick();
    EXPECT_EQ(window().totalBar().label(), L"0 of 0 files done (0 of 200 MB, estimating\u2026)");
    for (int second = 1; second <= 4; ++second) {
        launcher.advance(1000ms);
        patcher().bytesDone = second * 2 * MB;
        tick();
    }
    EXPECT_EQ(window().totalBar().label(), L"0 of 0 files done (8 of 200 MB, 1 min 36 s remaining)");
}

// The gear menu's Pause holds the run while files are checked or updated:
// the item says Resume, the bars say paused, and closing asks as during an
// update. The pause ends with the run. Outside an update the item is
// disabled.
TEST_F(Tick, PauseHoldsTheUpdateWhileItRunsAndTheBarsSaySo)
{
    tick();
    const ImageButton& item = window().widget(WidgetId::PauseResume);
    EXPECT_TRUE(item.disabled());
    showProgress(PatcherState::UpdatingFiles, L"a.dat", 10 * MB, 100 * MB);
    patcher().bytesDone = 10 * MB;
    patcher().bytesTotal = 100 * MB;
    tick();
    ASSERT_FALSE(item.disabled());
    EXPECT_EQ(item.label(), L"Pause update");

    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::PauseResume);
    tick();
    EXPECT_TRUE(patcher().pace.paused());
    EXPECT_TRUE(window().menuOpen()) << "the way back stays at hand";
    EXPECT_EQ(item.label(), L"Resume update");
    EXPECT_EQ(window().fileBar().label(), L"Updating: a.dat (Paused)");
    EXPECT_EQ(window().totalBar().label(), L"0 of 0 files done (10 of 100 MB, paused)");

    player().askToClose();
    EXPECT_EQ(window().inputView(), View::CloseQuestion);
    player().click(WidgetId::KeepUpdating);
    tick();
    EXPECT_TRUE(patcher().pace.paused());

    if (!window().menuOpen()) {
        player().click(WidgetId::Menu);
        tick();
    }
    player().click(WidgetId::PauseResume);
    tick();
    EXPECT_FALSE(patcher().pace.paused());
    EXPECT_EQ(item.label(), L"Pause update");

    // Paused when the run ends (a stop, say): nothing is left to resume.
    player().click(WidgetId::PauseResume);
    tick();
    ASSERT_TRUE(patcher().pace.paused());
    patcher().state = PatcherState::LocalFilesFailed;
    patcher().statusMessage.set(L"Update stopped.");
    tick();
    EXPECT_FALSE(patcher().pace.paused());
    EXPECT_TRUE(item.disabled());
    EXPECT_EQ(item.label(), L"Pause update");
}

// A pause is not waiting: a minute paused, most of it behind the close
// question, leaves the estimate as it was before the pause.
TEST_F(Tick, APauseIsLeftOutOfTheTimeLeft)
{
    showProgress(PatcherState::UpdatingFiles, L"a.dat", 0, 100 * MB);
    patcher().bytesTotal = 200 * MB;
    for (int second = 0; second <= 4; ++second) {
        if (second > 0)
            launcher.advance(1000ms);
        patcher().bytesDone = second * 2 * MB;
        tick();
    }
    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::PauseResume);
    tick();
    ASSERT_TRUE(patcher().pace.paused());
    launcher.advance(5000ms);
    tick();
    player().askToClose();
    for (int second = 0; second < 55; ++second) {
        launcher.advance(1000ms);
        tick();
    }
    player().click(WidgetId::KeepUpdating);
    tick();
    if (!window().menuOpen()) {
        player().click(WidgetId::Menu);
        tick();
    }
    player().click(WidgetId::PauseResume);
    tick();
    ASSERT_FALSE(patcher().pace.paused());
    launcher.advance(1000ms);
    patcher().bytesDone = 10 * MB;
    tick();
    // 2 MB/s as before the pause: 190 MB in 95 s.
    EXPECT_EQ(window().totalBar().label(), L"0 of 0 files done (10 of 200 MB, 1 min 35 s remaining)");
}

// The speed limit item goes round its choices, holds the run's transfers to
// the one chosen at once, shows it beside the speed and keeps it for the
// next start in the program directory.
TEST_F(Tick, SpeedLimitGoesRoundItsChoicesAndIsKeptForTheNextStart)
{
    const ImageButton& item = window().widget(WidgetId::SpeedLimit);
    EXPECT_EQ(item.label(), L"Speed limit: none");
    EXPECT_EQ(patcher().pace.limit(), 0);
    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::SpeedLimit);
    tick();
    player().click(WidgetId::SpeedLimit);
    tick();
    EXPECT_EQ(item.label(), L"Speed limit: 2 MB/s");
    EXPECT_EQ(patcher().pace.limit(), 2 * MB);
    EXPECT_EQ(test::readFile(launcher.programDirectory.path() / "speed_limit.txt"), "2097152");

    showProgress(PatcherState::UpdatingFiles, L"a.dat", 1 * MB, 100 * MB);
    tick();
    EXPECT_EQ(window().fileBar().label(), L"Updating: a.dat (0.00 MB/s, limit 2 MB/s)");

    const auto sameDirectory = [&](LauncherOptions& options) {
        options.patcherEnvironment.programDirectory = launcher.programDirectory.wide();
    };
    TestLauncher next(screenForWindowHeight(540), false, sameDirectory);
    EXPECT_EQ(next.window().widget(WidgetId::SpeedLimit).label(), L"Speed limit: 2 MB/s");
    EXPECT_EQ(next.patcher().pace.limit(), 2 * MB);

    // A file that holds no number means no limit.
    test::writeFile(launcher.programDirectory.path() / "speed_limit.txt", "2 MB/s");
    TestLauncher unreadable(screenForWindowHeight(540), false, sameDirectory);
    EXPECT_EQ(unreadable.patcher().pace.limit(), 0);
    EXPECT_EQ(unreadable.window().widget(WidgetId::SpeedLimit).label(), L"Speed limit: none");
}

TEST_F(Tick, EndOfARunEnablesPlayAndRepairWhateverTheResult)
{
    for (PatcherState running : {PatcherState::Idle, PatcherState::CheckingFiles, PatcherState::UpdatingFiles}) {
        patcher().state = running;
        tick();
        EXPECT_TRUE(window().widget(WidgetId::Play).disabled());
        EXPECT_TRUE(window().widget(WidgetId::Repair).disabled());
    }
    for (PatcherState result : {PatcherState::Finished, PatcherState::DownloadFailed, PatcherState::LocalFilesFailed}) {
        window().showRunStarted(false);
        patcher().state = result;
        tick();
        EXPECT_FALSE(window().widget(WidgetId::Play).disabled()) << static_cast<int>(result);
        EXPECT_FALSE(window().widget(WidgetId::Repair).disabled()) << static_cast<int>(result);
        EXPECT_EQ(window().nextStep(), result == PatcherState::Finished ? NextStep::None : NextStep::Repair);
    }
    // A disk that cannot hold the update: a repair needs the same room.
    window().showRunStarted(false);
    patcher().outOfSpace = true;
    patcher().state = PatcherState::LocalFilesFailed;
    tick();
    EXPECT_FALSE(window().widget(WidgetId::Play).disabled());
    EXPECT_EQ(window().nextStep(), NextStep::None) << "a repair is offered for a full disk";
}

TEST_F(Tick, ReportAnswersReachTheWaitingPatcherThread)
{
    struct Case {
        const char* what;
        WidgetId answer;
        bool goOn;
    };
    const Case cases[] = {
        {"Continue anyways", WidgetId::ContinueAnyway, true},
        {"Try again", WidgetId::TryAgain, false},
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
        ASSERT_TRUE(tickUntil(*launcher, [&] { return window().inputView() == View::Report; }, 10s));
        EXPECT_EQ(window().reportText(), patcher().reportText.get());
        EXPECT_EQ(window().caption(), L"Orvendal - Waiting for your answer");

        // Nothing else moves while the overlay is open.
        const std::wstring caption = c.goOn ? L"Checking for updates..." : L"Downloading latest patch info...";
        patcher().statusMessage.set(caption);
        tick();
        EXPECT_NE(window().statusText(), caption);

        player().click(c.answer);
        tick();
        if (answer.wait_for(2s) != std::future_status::ready) {
            ADD_FAILURE() << "the patcher thread still waits";
            patcher().reportPending = false;
        }
        EXPECT_EQ(answer.get(), c.goOn);
        EXPECT_EQ(window().inputView(), View::Main);
        EXPECT_FALSE(window().widget(c.answer).clickPending());
        endRun(*launcher); // "Try again" started a repair run
    }
}

TEST_F(Tick, AboutOverlayHoldsBackAReportUntilItIsClosed)
{
    player().click(WidgetId::Menu);
    tick();
    ASSERT_TRUE(window().menuOpen());
    player().click(WidgetId::About);
    tick();
    ASSERT_EQ(window().inputView(), View::About);
    EXPECT_FALSE(window().menuOpen());

    patcher().reportPending = true;
    tick();
    EXPECT_EQ(window().inputView(), View::About);

    player().click(WidgetId::Continue);
    tick();
    EXPECT_EQ(window().inputView(), View::Main);

    tick();
    EXPECT_EQ(window().inputView(), View::Report);
    patcher().reportPending = false;
}

// A close mid-run asks first, and only while files are checked or updated:
// elsewhere nothing would be lost, and a report holds the run with nothing
// in transfer.
TEST_F(Tick, CloseAsksOnlyWhileFilesAreCheckedOrUpdated)
{
    struct Case {
        PatcherState state;
        bool reportPending;
        bool asks;
    };
    const Case cases[] = {
        {PatcherState::Idle, false, false},
        {PatcherState::DownloadingPatchInfo, false, false},
        {PatcherState::UpdatingLauncher, false, false},
        {PatcherState::CheckingFiles, false, true},
        {PatcherState::UpdatingFiles, false, true},
        {PatcherState::UpdatingFiles, true, false},
        {PatcherState::Finished, false, false},
        {PatcherState::DownloadFailed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        TestLauncher fresh(screenForWindowHeight(540));
        fresh.patcher().state = c.state;
        fresh.patcher().reportPending = c.reportPending;
        fresh.player->askToClose();
        EXPECT_EQ(fresh.window().running(), c.asks);
        EXPECT_EQ(fresh.window().inputView(), c.asks ? View::CloseQuestion : View::Main);
        if (c.asks) {
            // Asked once; another request changes nothing.
            fresh.player->askToClose();
            EXPECT_TRUE(fresh.window().running());
            EXPECT_EQ(fresh.window().views().views().size(), 2u);
            fresh.window().windowProc({platform::WindowEventType::Destroyed});
            EXPECT_FALSE(fresh.window().running());
        }
        fresh.patcher().reportPending = false;
    }
}

// Stop asks the run to end and closes the window once it has; a report the
// run raises meanwhile is answered with stop, as nobody is left to answer it.
TEST_F(Tick, StopClosesTheWindowOnceTheRunHasEnded)
{
    patcher().state = PatcherState::UpdatingFiles;
    player().click(WidgetId::Close);
    tick();
    ASSERT_EQ(window().inputView(), View::CloseQuestion);
    EXPECT_TRUE(window().running());
    EXPECT_EQ(window().caption(), L"Orvendal - Waiting for your answer");

    player().click(WidgetId::Stop);
    tick();
    EXPECT_TRUE(patcher().stopRequested);
    EXPECT_TRUE(window().running()) << "the run has not ended yet";
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_FALSE(launcher->idle()) << "the window waits for the run";

    patcher().reportContinue = true;
    patcher().reportPending = true;
    tick();
    EXPECT_FALSE(patcher().reportPending);
    EXPECT_FALSE(patcher().reportContinue);
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_TRUE(window().running());

    patcher().state = PatcherState::LocalFilesFailed;
    tick();
    EXPECT_FALSE(window().running());
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled()) << "a closing window offers nothing more";
}

TEST_F(Tick, StopThatTheRunDoesNotHeedClosesTheWindowAfterFifteenSeconds)
{
    patcher().state = PatcherState::CheckingFiles;
    player().askToClose();
    player().click(WidgetId::Stop);
    tick();
    launcher.advance(std::chrono::milliseconds(Launcher::stopWaitLimitMs));
    tick();
    EXPECT_TRUE(window().running());
    launcher.advance(1ms);
    tick();
    EXPECT_FALSE(window().running());
}

// Keep updating (Escape) leaves the run alone; a report raised while the
// question stood comes next.
TEST_F(Tick, KeepUpdatingReturnsToTheRunAndAReportWaitsBehindTheQuestion)
{
    patcher().state = PatcherState::CheckingFiles;
    player().askToClose();
    ASSERT_EQ(window().inputView(), View::CloseQuestion);
    patcher().reportPending = true;
    tick();
    EXPECT_EQ(window().inputView(), View::CloseQuestion);

    player().key(platform::Key::Escape);
    tick();
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_FALSE(patcher().stopRequested);
    EXPECT_TRUE(window().running());

    tick();
    EXPECT_EQ(window().inputView(), View::Report);
    patcher().reportPending = false;
}

TEST_F(Tick, GearTogglesTheMenu)
{
    for (bool expected : {true, false, true}) {
        player().click(WidgetId::Menu);
        tick();
        EXPECT_EQ(window().menuOpen(), expected);
    }
}

TEST_F(Tick, NewsThatFillsNoPanelIsReadOnceAndNotOnEveryTick)
{
    patcher().statusMessage.set(L"Checking for updates...");
    tick();
    window().updateWindow();
    ASSERT_FALSE(window().updateWindow());

    // One to three usable lines make no entry.
    patcher().newsText.set(L"15.12\nOnly a headline and a line\n\n");
    tick();
    EXPECT_EQ(window().newsCount(), 0);
    window().updateWindow();
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_FALSE(window().updateWindow()) << "tick " << i << " repainted";
    }

    // A new text is read again.
    patcher().newsText.set(L"15.12\nHeadline\nMore\nhttps://example.invalid/\n");
    tick();
    EXPECT_EQ(window().newsCount(), 1);
}

// Between runs nothing moves: the tick repaints nothing, in progress mode
// neither (the lower bar only when its label or value changes).
TEST_F(Tick, UnchangedProgressRepaintsNothing)
{
    showProgress(PatcherState::UpdatingFiles, L"a.dat", 5, 10);
    patcher().bytesDone = 5;
    patcher().bytesTotal = 10;
    tick();
    window().updateWindow();
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_FALSE(window().updateWindow()) << "tick " << i << " repainted";
    }
    patcher().bytesDone = 6;
    tick();
    EXPECT_TRUE(window().updateWindow());
}

TEST_F(Tick, RepairStartsANewRunAfterThePreviousOneEnded)
{
    EXPECT_EQ(patcher().state.load(), PatcherState::Idle) << "constructed, not started";
    launcher->startPatcher(false);
    launcher->joinPatcherThread();
    ASSERT_TRUE(runHasEnded(patcher().state));
    tick();
    ASSERT_FALSE(window().widget(WidgetId::Repair).disabled());

    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::Repair);
    player().moveTo(500, 200);
    tick();
    EXPECT_FALSE(launcher->idle()) << "a run goes on";
    EXPECT_TRUE(patcher().repairMode);
    EXPECT_FALSE(window().menuOpen());
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled());
    EXPECT_TRUE(window().widget(WidgetId::Repair).disabled());
    EXPECT_EQ(window().widget(WidgetId::Repair).label(), L"Repairing...");

    // The closed port is tried again with growing delays before the run ends.
    for (int i = 0; i < 6000 && !runHasEnded(patcher().state); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(runHasEnded(patcher().state));
    tick();
    EXPECT_FALSE(window().widget(WidgetId::Play).disabled());
    EXPECT_FALSE(window().widget(WidgetId::Repair).disabled());
    EXPECT_EQ(window().widget(WidgetId::Repair).label(), L"Repair installation");
    EXPECT_TRUE(launcher->idle());
}

// A branch is chosen between runs: the branch in use asks nothing, No
// changes nothing, and Yes keeps the choice before the run it starts reads it.
TEST_F(Tick, BranchSwitchAsksBetweenRunsAndKeepsTheChoiceForItsRun)
{
    const fs::path choice = launcher.programDirectory.path() / "branch.txt";
    patcher().branchList.set(L"\tLive\npublic-test\tPublic test\n");
    patcher().channelInUse.set(L"");
    patcher().state = PatcherState::CheckingFiles;
    tick();
    ASSERT_EQ(window().branchCount(), 2u);
    EXPECT_EQ(window().branchInUse(), 0u);
    EXPECT_TRUE(window().widget(WidgetId::Branch2).disabled()) << "a run goes";

    patcher().state = PatcherState::Finished;
    tick();
    ASSERT_FALSE(window().widget(WidgetId::Branch2).disabled());
    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::Branch1);
    tick();
    EXPECT_EQ(window().inputView(), View::Main) << "the branch in use asked";
    player().click(WidgetId::Branch2);
    tick();
    ASSERT_EQ(window().inputView(), View::BranchQuestion);
    EXPECT_EQ(window().branchQuestionText(), L"Switch to Public test? The game will be updated to that branch.");
    player().click(WidgetId::KeepBranch);
    tick();
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_FALSE(fs::exists(choice));
    EXPECT_EQ(patcher().state.load(), PatcherState::Finished) << "No started a run";

    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::Branch2);
    tick();
    ASSERT_EQ(window().inputView(), View::BranchQuestion);
    player().click(WidgetId::SwitchBranch);
    player().moveTo(500, 200);
    tick();
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_EQ(readFile(choice), "public-test\n");
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled()) << "no run started";
    EXPECT_FALSE(patcher().repairMode);
    endRun(*launcher);
    EXPECT_EQ(patcher().channelInUse.get(), L"public-test");
}

// Idle: nothing can change until an event comes. While a run goes on the
// patcher changes its state without any event, so the loop keeps its timer.
TEST_F(Tick, IdleOnlyOnceTheRunHasEndedAndNothingMoves)
{
    EXPECT_FALSE(launcher->idle()) << "no run yet";
    tick();
    EXPECT_FALSE(launcher->idle()) << "the run has not ended";

    // About, opened while the run goes on, holds the end of the run back
    // until it is answered, and answering is an event.
    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::About);
    player().moveTo(500, 200);
    tick();
    ASSERT_EQ(window().inputView(), View::About);
    EXPECT_FALSE(launcher->idle());
    patcher().state = PatcherState::Finished;
    EXPECT_FALSE(launcher->idle()) << "the tick has not seen the end yet";
    tick();
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled());
    EXPECT_TRUE(launcher->idle());
    player().click(WidgetId::Continue);
    EXPECT_FALSE(launcher->idle());
    player().moveTo(500, 200);
    tick();
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_FALSE(launcher->idle()) << "the end of the run is still to be shown";
    tick();
    EXPECT_FALSE(window().widget(WidgetId::Play).disabled());
    EXPECT_TRUE(launcher->idle());

    // The pointer over a widget: its leaving the window is noticed by the tick.
    player().hover(WidgetId::Play);
    EXPECT_FALSE(launcher->idle());
    player().moveTo(500, 200);
    EXPECT_TRUE(launcher->idle());

    // A click waits for the tick, and so do keys behind it.
    player().click(WidgetId::Menu);
    player().moveTo(500, 200);
    player().key(platform::Key::Tab);
    EXPECT_FALSE(launcher->idle());
    tick();
    EXPECT_TRUE(window().menuOpen());
    EXPECT_EQ(window().focusedWidget(), WidgetId::Minimize);
    EXPECT_TRUE(launcher->idle());
}

} // namespace
} // namespace orvendal::test
