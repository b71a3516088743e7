// The tick where Linux stands in for the system: an elevation program and a
// game that are scripts, the desktop's opener, two update servers on one
// nginx and a file the user may not read.

#include "app/demo_release.h"
#include "app/news_links.h"
#include "app/stand_in_opener.h"
#include "app/tick_fixture.h"
#include "platform/message_box.h"
#include "support/nginx_server.h"
#include "support/test_certificates.h"
#include "support/unprivileged.h"

#include <mutex>

namespace orvendal::test {
namespace {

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
        TestLauncher window(screenForWindowHeight(540), false, [&](LauncherOptions& options) {
            options.elevationProgram = elevation.string();
            options.patcherEnvironment.launcherPath = launcher.wstring();
        });
        window.patcher().reportText.set(L"Following files could not be updated:\n\na.dat (Error: failed to decompress)");
        window.patcher().reportPending = true;
        window->tick();
        ASSERT_EQ(window.window().inputView(), View::Report);

        window.player->click(WidgetId::TryAgainElevated);
        window->tick();
        // Accepted, this launcher ends as it is; refused, the question still
        // waits and the other answers still work.
        EXPECT_EQ(window.window().running(), !c.accepted);
        EXPECT_EQ(window.window().inputView(), View::Report);
        EXPECT_TRUE(window.patcher().reportPending);
        if (c.accepted) {
            for (int i = 0; i < 500 && !fs::exists(record); ++i)
                std::this_thread::sleep_for(20ms);
            EXPECT_EQ(test::readFile(record), "-ignoreinstances\n");
        } else {
            window.player->click(WidgetId::ContinueAnyway);
            window->tick();
            EXPECT_FALSE(window.patcher().reportPending);
            EXPECT_TRUE(window.patcher().reportContinue);
        }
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

// A choice that cannot be kept would leave the next run reading the old
// branch: the player is told, and no run starts.
TEST_F(Tick, BranchChoiceThatCannotBeKeptIsNamedAndStartsNoRun)
{
    BoxRecorder boxes;
    // Nothing can be put in place of a directory.
    fs::create_directory(launcher.programDirectory.path() / "branch.txt");
    patcher().branchList.set(L"\tLive\npublic-test\tPublic test\n");
    patcher().state = PatcherState::Finished;
    tick();
    player().click(WidgetId::Menu);
    tick();
    player().click(WidgetId::Branch2);
    tick();
    ASSERT_EQ(window().inputView(), View::BranchQuestion);
    player().click(WidgetId::SwitchBranch);
    tick();
    EXPECT_EQ(boxes.boxes(), std::vector<std::string>{"Error!: The branch could not be saved in the program directory:\n" +
                                                      launcher.programDirectory.path().string()});
    EXPECT_EQ(window().inputView(), View::Main);
    EXPECT_EQ(patcher().state.load(), PatcherState::Finished);
    EXPECT_TRUE(fs::is_directory(launcher.programDirectory.path() / "branch.txt"));
}

TEST_F(Tick, PlayEndsTheLauncherOnlyWhenTheGameStarts)
{
    BoxRecorder boxes;
    window().showRunEnded(NextStep::None);
    player().key(platform::Key::Enter);
    tick(); // no game installed yet
    EXPECT_TRUE(window().running());
    EXPECT_FALSE(window().widget(WidgetId::Play).disabled());
    // The player is told which file is missing, and what to do.
    const std::string missing = (launcher.programDirectory.path() / "system/Velquin.exe").string();
    EXPECT_EQ(boxes.boxes(), std::vector<std::string>{"Error!: The game was not found:\n" + missing +
                                                      "\n\nUse Repair in the settings menu to install it again."});

    fs::path client = launcher.programDirectory.write("system/Velquin.exe",
                                                    "#!/bin/sh\nd=$(dirname \"$0\")\necho started >\"$d/started.part\" && "
                                                    "mv \"$d/started.part\" \"$d/started\"\n");
    fs::permissions(client, fs::perms::owner_all);
    player().click(WidgetId::Play);
    tick();
    EXPECT_FALSE(window().running());
    fs::path started = launcher.programDirectory.path() / "system" / "started";
    for (int i = 0; i < 500 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(launcher.programDirectory.read("system/started"), "started\n");
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

// The deployment's game and arguments: each argument reaches the game as it is.
TEST(TickPlay, StartsTheDeploymentsGameWithItsArguments)
{
    TestLauncher window(screenForWindowHeight(540), false, [](LauncherOptions& options) {
        options.gameExecutable = L"bin\\velquin";
        options.gameArguments = {L"-windowed", L"two words", L"a \"quoted\" \\ word", L""};
    });
    const fs::path client = window.programDirectory.write(
        "bin/velquin", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >\"$(dirname \"$0\")/args.tmp\"\n"
                       "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    fs::permissions(client, fs::perms::owner_all);
    window.window().showRunEnded(NextStep::None);
    window.player->click(WidgetId::Play);
    window->tick();
    EXPECT_FALSE(window.window().running());
    const fs::path record = window.programDirectory.path() / "bin" / "args";
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(window.programDirectory.read("bin/args"), "[-windowed]\n[two words]\n[a \"quoted\" \\ word]\n[]\n");
}

TEST_F(Tick, PlayThroughTheDesktopsOpenerCountsOnlyWhenTheOpenerAgrees)
{
    // A client this system cannot run itself (a Windows program, say) goes to
    // the desktop's opener, which may find nothing to open it with.
    StandInOpener opener;
    const fs::path client = launcher.programDirectory.write("system/Velquin.exe", "MZ\x90\x00 not for this system");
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
        window().showRunEnded(NextStep::None);
        player().click(WidgetId::Play);
        tick();
        // A started game ends the launcher's main loop, and nothing starts it
        // again: the cases that start the game come last.
        EXPECT_EQ(window().running(), !c.started);
        EXPECT_FALSE(window().widget(WidgetId::Play).disabled());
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

TEST_F(Tick, ANewsLinkNoProgramOpensIsNamedInABox)
{
    StandInOpener opener;
    opener.answer(3); // no application for it
    BoxRecorder boxes;
    patcher().newsText.set(L"15.12\nHeadline\nMore\nhttps://example.invalid/news/15\n");
    tick();
    ASSERT_EQ(window().newsCount(), 1);
    player().click(WidgetId::News1);
    tick();
    for (int i = 0; i < 500 && boxes.boxes().empty(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"https://example.invalid/news/15"});
    EXPECT_EQ(boxes.boxes(), std::vector<std::string>{"Error!: " + linkNotOpenedText("https://example.invalid/news/15")});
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
        launcher_.emplace(
            screenForWindowHeight(540), false,
            [&](LauncherOptions& options) {
                Deployment& deployment = options.patcherEnvironment.deployment;
                deployment.updateHostPrefix = "patch";
                deployment.updateDomainSuffix = ".localhost:" + std::to_string(server_->port());
                deployment.updateServerCount = 2;
                deployment.firstPublicKey = readFile(buildDirectory() / "demo-keys" / "first.pem");
                deployment.secondPublicKey = readFile(buildDirectory() / "demo-keys" / "second.pem");
                options.patcherEnvironment.transfer.extraCaBundle = TestCertificates::get().demoCaPem();
            },
            /*realClock=*/true);
        for (const char* name : {"a.dat", "b.dat"})
            fs::copy_file(game_.path() / name, program() / name);
        fs::permissions(program() / "a.dat", fs::perms::none);
    }

    ~TwoServers() override { endRun(launcher()); }

    fs::path program() const { return launcher_->programDirectory.path(); }
    Launcher& launcher() { return **launcher_; }
    LauncherWindow& window() { return launcher_->window(); }
    Patcher& patcher() { return launcher_->patcher(); }
    WindowDriver& player() { return *launcher_->player; }
    bool reportShown() { return window().inputView() == View::Report; }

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
                if (patcher().reportPending) {
                    patcher().reportContinue = false;
                    patcher().reportPending = false;
                }
                std::this_thread::sleep_for(10ms);
            }
        });
        launcher().tick();
        returned = true;
        watchdog.join();
        return rescued;
    }

    TempDir game_;
    ReleaseTree tree_;
    std::unique_ptr<NginxServer> server_;
    std::optional<TestLauncher> launcher_;
};

TEST_F(TwoServers, TryAgainKeepsTheWindowAnsweringAndStartsTheRepair)
{
    // The runs' threads, all started from this thread, meet a.dat's permission bits.
    FileOverrideDropped asAUser;
    launcher().startPatcher(false);
    ASSERT_TRUE(tickUntil(launcher(), [&] { return reportShown(); }, 30s));
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled());
    server_->clearRequests();

    // "Try again": the first run stops, and with it the attempt on patch2.
    player().click(WidgetId::TryAgain);
    EXPECT_FALSE(tickNeededRescue(15s)) << "the window waited for a run that waited for the window";
    EXPECT_TRUE(patcher().repairMode);
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled());

    // The repair run asks about the same file; patch2 was never asked.
    ASSERT_TRUE(tickUntil(launcher(), [&] { return reportShown(); }, 30s));
    EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 1);
    EXPECT_TRUE(window().widget(WidgetId::Play).disabled());

    // Readable again: the next "Try again" ends well, and only then is Play enabled.
    fs::permissions(program() / "a.dat", fs::perms::owner_read | fs::perms::owner_write);
    player().click(WidgetId::TryAgain);
    EXPECT_FALSE(tickNeededRescue(15s));
    ASSERT_TRUE(tickUntil(launcher(), [&] { return !window().widget(WidgetId::Play).disabled(); }, 30s));
    EXPECT_EQ(window().statusText(), L"All files have been checked and are up to date!");
    EXPECT_EQ(patcher().state, PatcherState::Finished);
}

// A first install that did not complete (one copy missing on the server)
// leaves Install in Play's place, enabled; pressing it runs again, which
// installs what is missing, and only then does Play come.
TEST(TickInstall, InstallStaysUntilARunHasInstalledEveryFile)
{
    TempDir game;
    game.write("system/Velquin.exe", "the game");
    game.write("b.dat", "beta");
    ReleaseTree tree;
    tree.publish(game.path(), 1);
    TempDir stash;
    fs::rename(tree.copyOf(1, "b.dat"), stash.path() / "b.dat.gz");
    NginxServer server(tree.root());
    TestLauncher launcher(
        screenForWindowHeight(540), false,
        [&](LauncherOptions& options) {
            Deployment& deployment = options.patcherEnvironment.deployment;
            deployment.updateHostPrefix = "patch";
            deployment.updateDomainSuffix = ".localhost:" + std::to_string(server.port());
            deployment.updateServerCount = 1;
            deployment.firstPublicKey = readFile(buildDirectory() / "demo-keys" / "first.pem");
            deployment.secondPublicKey = readFile(buildDirectory() / "demo-keys" / "second.pem");
            options.patcherEnvironment.transfer.extraCaBundle = TestCertificates::get().demoCaPem();
            options.patcherEnvironment.transfer.firstRetryDelayMs = 20;
        },
        /*realClock=*/true);
    BoxRecorder boxes; // the transfer's box about the missing copy
    LauncherWindow& window = launcher.window();
    launcher->startPatcher(false);
    ASSERT_TRUE(tickUntil(*launcher, [&] { return window.inputView() == View::Report; }, 60s));
    launcher.player->click(WidgetId::ContinueAnyway);
    ASSERT_TRUE(tickUntil(*launcher, [&] { return !window.widget(WidgetId::Play).disabled(); }, 60s));
    EXPECT_TRUE(window.installShown()) << "a first install that did not complete offers Play";
    EXPECT_TRUE(fs::exists(launcher.programDirectory.path() / "system" / "Velquin.exe"));
    EXPECT_FALSE(fs::exists(launcher.programDirectory.path() / "b.dat"));

    fs::rename(stash.path() / "b.dat.gz", tree.copyOf(1, "b.dat"));
    launcher.player->click(WidgetId::Play);
    launcher->tick();
    EXPECT_TRUE(window.running()) << "Install started the game";
    EXPECT_TRUE(window.widget(WidgetId::Play).disabled()) << "no run started";
    EXPECT_TRUE(window.installShown()) << "Play before the run installed every file";
    ASSERT_TRUE(tickUntil(*launcher, [&] { return !window.widget(WidgetId::Play).disabled(); }, 60s));
    EXPECT_EQ(launcher.patcher().state, PatcherState::Finished);
    EXPECT_FALSE(window.installShown());
    EXPECT_EQ(launcher.programDirectory.read("b.dat"), "beta");
    endRun(*launcher);
}

} // namespace
} // namespace orvendal::test
