// The tick on a real launcher window (SDL's offscreen driver): what it makes
// of the patcher's published state, and what the buttons' clicks do.

#include "app/demo_release.h"
#include "app/stand_in_opener.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "support/loopback_port.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/unprivileged.h"
#include "window/window_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int32_t MB = 1048576;

// Waits for the window's patcher thread, answering any report it raises
// meanwhile with stop, so that no test leaves a run behind.
void endRun(LauncherWindow& window)
{
    if (!window.patcherThread.joinable())
        return;
    std::atomic<bool> ended{false};
    std::thread answerer([&] {
        while (!ended) {
            if (window.patcher.reportPending) {
                window.patcher.reportContinue = false;
                window.patcher.reportPending = false;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    window.patcherThread.join();
    ended = true;
    answerer.join();
}

// A click at the middle of `button`, through the window procedure.
void click(LauncherWindow& window, const ImageButton& button)
{
    const std::int32_t x = button.x + button.width / 2;
    const std::int32_t y = button.y + button.height / 2;
    window.windowProc({platform::WindowEventType::MouseMove, x, y});
    window.windowProc({platform::WindowEventType::LeftButtonDown, x, y});
    window.windowProc({platform::WindowEventType::LeftButtonUp, x, y});
}

// Ticks and paints as the main loop does, until `done` holds; false when it
// does not within `timeout`.
template <typename Predicate>
bool tickUntil(LauncherWindow& window, Predicate done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        window.tick();
        window.updateWindow();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// A window whose runs meet a server address of the test's own where nothing
// listens: each run ends at once.
TestWindow windowWithoutServer(const ClosedLoopbackPort& port)
{
    return TestWindow(screenForWindowHeight(540), false, [&](LauncherWindowOptions& options) {
        options.patcherEnvironment.deployment.updateHostPrefix = "patch";
        options.patcherEnvironment.deployment.updateDomainSuffix = ".localhost:" + std::to_string(port.port());
    });
}

class Tick : public ::testing::Test {
protected:
    Tick() : window(windowWithoutServer(closedPort)) {}

    ~Tick() override { endRun(*window); }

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

    ClosedLoopbackPort closedPort;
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
    EXPECT_EQ(window->fileProgressBar.label, L"Checking: data\\textures\\terrain_of_the_ashen_vale.tex (0.00 MB/s)");
    EXPECT_EQ(window->fileProgressBar.label.substr(window->fileProgressBar.labelPathStart,
                                                   window->fileProgressBar.labelPathLength),
              L"data\\textures\\terrain_of_the_ashen_vale.tex");
    EXPECT_EQ(window->fileProgressBar.value, 50);
    EXPECT_EQ(window->fileProgressBar.maximum, 100);
    // That sample of (almost) nothing averages with the 0.5 the sum starts
    // at: 1165 MB at 0.5 MB/s.
    EXPECT_EQ(window->totalProgressBar.label, L"2 of 5 files done (45 of 1210 MB, 38 minutes remaining)");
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
    EXPECT_NE(window->fileProgressBar.label.find(L" MB/s)"), std::wstring::npos);

    // Within 500 ms of the last sample the speed stays as it was (a sample
    // time a minute ahead is "just now" however long this machine takes).
    window->speedSampleTimeMs = platform::wallClockMs() + 60000;
    patcher().fileProgress = 3 * MB;
    patcher().bytesDone = 3 * MB;
    window->tick();
    EXPECT_EQ(window->speedHistory.size(), 1u);
    EXPECT_EQ(window->fileProgressBar.value, 3 * MB);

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
        EXPECT_FALSE(((*window).*c.button).clicked);
        endRun(*window); // "Try again" started a repair run
    }
}

TEST(TickElevation, RefusedElevationKeepsTheReportWaiting)
{
    test::TempDir dir;
    const fs::path record = dir.path() / "started";
    const fs::path launcher = dir.write("Orvendal.exe", "#!/bin/sh\necho \"$@\" > '" + record.string() + ".part' && mv '" +
                                                            record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(launcher, fs::perms::owner_all);
    struct Case {
        const char* what;
        std::string elevation; // the body of the stand-in elevation program
        bool accepted;
    };
    const Case cases[] = {
        {"dismissed by the user", "exit 126", false},
        {"authorised", "exec env -i \"$@\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path elevation = dir.write("pkexec", "#!/bin/sh\n" + c.elevation + "\n");
        fs::permissions(elevation, fs::perms::owner_all);
        TestWindow window(screenForWindowHeight(540), false, [&](LauncherWindowOptions& options) {
            options.elevationProgram = elevation.string();
            options.patcherEnvironment.launcherPath = launcher.wstring();
        });
        window->patcher.reportText.set(L"Following files could not be updated:\n\na.dat (Error: failed to decompress)");
        window->patcher.reportPending = true;
        window->tick();
        ASSERT_TRUE(window->messageMode);

        click(*window, window->retryElevatedButton);
        window->tick();
        // Accepted, this launcher ends as it is; refused, the question still
        // waits and the other answers still work.
        EXPECT_EQ(window->running, !c.accepted);
        EXPECT_TRUE(window->overlayVisible);
        EXPECT_TRUE(window->messageMode);
        EXPECT_TRUE(window->patcher.reportPending);
        if (c.accepted) {
            for (int i = 0; i < 500 && !fs::exists(record); ++i)
                std::this_thread::sleep_for(20ms);
            EXPECT_EQ(test::readFile(record), "-ignoreinstances\n");
        } else {
            click(*window, window->continueAnywayButton);
            window->tick();
            EXPECT_FALSE(window->patcher.reportPending);
            EXPECT_TRUE(window->patcher.reportContinue);
        }
    }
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
    EXPECT_TRUE(window->playButton.disabled) << "a closing window offers nothing more";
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
        window->menuButton.clicked = true;
        window->tick();
        EXPECT_EQ(window->menuOpen, expected);
    }
}

// The boxes shown while it lives, as "title: text".
class BoxRecorder {
public:
    BoxRecorder()
    {
        platform::setMessageBoxPresenter([this](const std::string& title, const std::string& text, platform::MessageBoxIcon) {
            std::lock_guard lock(mutex_);
            boxes_.push_back(title + ": " + text);
        });
    }
    ~BoxRecorder() { platform::setMessageBoxPresenter({}); }
    std::vector<std::string> boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> boxes_;
};

TEST_F(Tick, PlayEndsTheLauncherOnlyWhenTheGameStarts)
{
    BoxRecorder boxes;
    window->playButton.disabled = false;
    window->playButton.clicked = true;
    window->running = true;
    window->tick(); // no game installed yet
    EXPECT_TRUE(window->running);
    EXPECT_FALSE(window->playButton.disabled);
    // The player is told which file is missing, and what to do.
    const std::string missing = (window.programDirectory.path() / "system/Velquin.exe").string();
    EXPECT_EQ(boxes.boxes(), std::vector<std::string>{"Error!: The game was not found:\n" + missing +
                                                      "\n\nUse Repair in the settings menu to install it again."});

    fs::path client = window.programDirectory.write("system/Velquin.exe",
                                                    "#!/bin/sh\nd=$(dirname \"$0\")\necho started >\"$d/started.part\" && "
                                                    "mv \"$d/started.part\" \"$d/started\"\n");
    fs::permissions(client, fs::perms::owner_all);
    window->playButton.clicked = true;
    window->tick();
    EXPECT_FALSE(window->running);
    fs::path started = window.programDirectory.path() / "system" / "started";
    for (int i = 0; i < 500 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(window.programDirectory.read("system/started"), "started\n");
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// The deployment's game and arguments: each argument reaches the game as it is.
TEST(TickPlay, StartsTheDeploymentsGameWithItsArguments)
{
    TestWindow window(screenForWindowHeight(540), false, [](LauncherWindowOptions& options) {
        options.gameExecutable = L"bin\\velquin";
        options.gameArguments = {L"-windowed", L"two words", L"a \"quoted\" \\ word", L""};
    });
    const fs::path client = window.programDirectory.write(
        "bin/velquin", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >\"$(dirname \"$0\")/args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    fs::permissions(client, fs::perms::owner_all);
    window->playButton.disabled = false;
    window->running = true;
    click(*window, window->playButton);
    window->tick();
    EXPECT_FALSE(window->running);
    const fs::path record = window.programDirectory.path() / "bin" / "args";
    for (int i = 0; i < 100 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(window.programDirectory.read("bin/args"), "[-windowed]\n[two words]\n[a \"quoted\" \\ word]\n[]\n");
}

TEST_F(Tick, PlayThroughTheDesktopsOpenerCountsOnlyWhenTheOpenerAgrees)
{
    // A client this system cannot run itself (a Windows program, say) goes to
    // the desktop's opener, which may find nothing to open it with.
    StandInOpener opener;
    const fs::path client = window.programDirectory.write("system/Velquin.exe", "MZ\x90\x00 not for this system");
    struct Case {
        const char* what;
        std::function<void()> answer;
        bool started;
    };
    const Case cases[] = {
        {"no application for it", [&] { opener.answer(3); }, false},
        {"the start failed", [&] { opener.answer(4); }, false},
        {"opened", [&] { opener.answer(0); }, true},
        {"the chosen program runs in the opener's foreground", [&] { opener.stayAtWork(); }, true},
    };
    BoxRecorder boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.answer();
        const std::size_t callsBefore = opener.calls().size();
        const std::size_t boxesBefore = boxes.boxes().size();
        window->running = true;
        window->playButton.disabled = false;
        click(*window, window->playButton);
        window->tick();
        EXPECT_EQ(window->running, !c.started);
        EXPECT_FALSE(window->playButton.disabled);
        ASSERT_EQ(opener.calls().size(), callsBefore + 1);
        EXPECT_EQ(opener.calls().back(), client.string());
        // A refusal is shown, naming the file that is there.
        if (c.started) {
            EXPECT_EQ(boxes.boxes().size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.boxes().size(), boxesBefore + 1);
            EXPECT_EQ(boxes.boxes().back(), "Error!: The game could not be started:\n" + client.string());
        }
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

// A published game on two update servers, patch1 and patch2 (one nginx:
// *.localhost is loopback), and an installation of it with one file that the
// runs cannot read, as for a user without the rights to it.
class TwoServers : public ::testing::Test {
protected:
    TwoServers()
    {
        game_.write("a.dat", "alpha");
        game_.write("b.dat", "beta");
        tree_.publish(game_.path(), 1);
        tree_.publishNews(demoNews());
        server_ = std::make_unique<NginxServer>(tree_.root());
        window_.emplace(screenForWindowHeight(540), false, [&](LauncherWindowOptions& options) {
            Deployment& deployment = options.patcherEnvironment.deployment;
            deployment.updateHostPrefix = "patch";
            deployment.updateDomainSuffix = ".localhost:" + std::to_string(server_->port());
            deployment.updateServerCount = 2;
            deployment.firstPublicKey = readFile(buildDirectory() / "demo-keys" / "first.pem");
            deployment.secondPublicKey = readFile(buildDirectory() / "demo-keys" / "second.pem");
            options.patcherEnvironment.transfer.extraCaBundle = TestCertificates::get().demoCaPem();
        });
        for (const char* name : {"a.dat", "b.dat"})
            fs::copy_file(game_.path() / name, program() / name);
        fs::permissions(program() / "a.dat", fs::perms::none);
    }

    ~TwoServers() override { endRun(**window_); }

    fs::path program() const { return window_->programDirectory.path(); }
    LauncherWindow& window() { return **window_; }

    // One tick. A tick that waits for a run which waits for the window never
    // returns: after `limit` a watchdog answers every report with stop until
    // it does, and says so.
    bool tickNeededRescue(std::chrono::seconds limit)
    {
        std::atomic<bool> returned{false};
        std::atomic<bool> rescued{false};
        std::thread watchdog([&] {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!returned && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(10ms);
            while (!returned) {
                rescued = true;
                if (window().patcher.reportPending) {
                    window().patcher.reportContinue = false;
                    window().patcher.reportPending = false;
                }
                std::this_thread::sleep_for(10ms);
            }
        });
        window().tick();
        returned = true;
        watchdog.join();
        return rescued;
    }

    TempDir game_;
    ReleaseTree tree_;
    std::unique_ptr<NginxServer> server_;
    std::optional<TestWindow> window_;
};

TEST_F(TwoServers, TryAgainKeepsTheWindowAnsweringAndStartsTheRepair)
{
    // The runs' threads, all started from this thread, meet a.dat's permission bits.
    FileOverrideDropped asAUser;
    window().startPatcher(false);
    ASSERT_TRUE(tickUntil(window(), [&] { return window().messageMode; }, 30s));
    EXPECT_TRUE(window().playButton.disabled);
    server_->clearRequests();

    // "Try again": the first run stops, and with it the attempt on patch2.
    click(window(), window().retryButton);
    EXPECT_FALSE(tickNeededRescue(15s)) << "the window waited for a run that waited for the window";
    EXPECT_TRUE(window().patcher.repairMode);
    EXPECT_TRUE(window().playButton.disabled);

    // The repair run asks about the same file; patch2 was never asked.
    ASSERT_TRUE(tickUntil(window(), [&] { return window().messageMode; }, 30s));
    EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 1);
    EXPECT_TRUE(window().playButton.disabled);

    // Readable again: the next "Try again" ends well, and only then is Play enabled.
    fs::permissions(program() / "a.dat", fs::perms::owner_read | fs::perms::owner_write);
    click(window(), window().retryButton);
    EXPECT_FALSE(tickNeededRescue(15s));
    ASSERT_TRUE(tickUntil(window(), [&] { return !window().playButton.disabled; }, 30s));
    EXPECT_EQ(window().statusText, L"All files have been checked and are up to date!");
    EXPECT_EQ(window().patcher.state, PatcherState::Finished);
}

} // namespace
} // namespace orvendal::test
