// The launcher as a user meets it: the built executable in a program
// directory, a real nginx over TLS at the demo deployment's address, a real
// X display (Xvfb) and real pointer input.

#include "app/demo_release.h"
#include "app/display_session.h"
#include "platform/instance_guard.h"
#include "app/stand_in_opener.h"
#include "platform/gui/window_message_box.h"
#include "settings/build_settings.h"
#include "settings/deployment.h"
#include "support/build_directory.h"
#include "support/child_process.h"
#include "support/nginx_server.h"
#include "support/wine.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "patcher/patcher.h"
#include "platform/gui/video.h"
#include "platform/message_box.h"
#include "transfer/digests.h"
#include "app/launcher.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto runTimeout = 60s;

// Answers a message box as a user does, with the pointer: its only button,
// OK, sits centred near its bottom edge. A box may not listen yet when it
// first shows, and with no window manager nothing keeps it above the
// launcher's window, so each click brings it forward and measures it afresh.
// True once the box is gone; a box that the pointer cannot close fails.
bool closeByPointer(const TopLevelWindow& found)
{
    const auto current = [&]() -> std::optional<TopLevelWindow> {
        for (const auto& window : topLevelWindows())
            if (window.id == found.id)
                return window;
        return std::nullopt;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto box = current();
        if (!box)
            return true;
        xTool({"xdotool", "windowraise", box->id, "mousemove", "--window", box->id, std::to_string(box->width / 2),
               std::to_string(box->height - 25), "click", "1"});
        for (int i = 0; i < 60 && current(); ++i)
            std::this_thread::sleep_for(50ms);
    }
    return !current();
}

// closeByPointer, and the process that showed the box logged (in `log`)
// that its button was pressed: a box that vanished for another reason fails.
bool clickOkButton(const TopLevelWindow& box, const fs::path& log)
{
    const std::string answered = platform::messageBoxAnsweredLine + box.title;
    const int answeredBefore = countIn(readFile(log), answered);
    if (!closeByPointer(box))
        return false;
    for (int i = 0; i < 200; ++i) {
        if (countIn(readFile(log), answered) > answeredBefore)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

const std::string installed = "All files have been successfully updated!";
// The tick's note that a run has ended and Play can be clicked.
const std::string playEnabled = "Run ended: Play and Repair enabled";

class LauncherEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new XvfbDisplay; }
    static void TearDownTestSuite()
    {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override
    {
        // The instance lock and activation socket of these launchers live here,
        // apart from any launcher the machine's user runs.
        ::chmod(runtime_.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        // What the launchers hand to the desktop (news links, a game it
        // cannot start itself) goes to a stand-in opener.
        opener_.emplace();
        writeGame(game_.path(), demoGameFiles());
        tree_.publish(game_.path(), 1);
        tree_.publishNews(demoNews());
        // The deployment compiled into the launcher: https://patch1.localhost:<its port>.
        server_ = std::make_unique<NginxServer>(NginxServer::Options{.root = tree_.root(), .port = deploymentPort()});
        launcher_ = installLauncher(program_.path());
    }

    void TearDown() override
    {
        ::unsetenv("XDG_RUNTIME_DIR");
        opener_.reset();
    }

    std::unique_ptr<LauncherProcess> start(const std::string& name, std::vector<std::string> arguments = {},
                                           LauncherUser user = LauncherUser::Elevated)
    {
        return std::make_unique<LauncherProcess>(launcher_, std::move(arguments), logs_.path() / (name + ".log"),
                                                 user);
    }

    // Starts a launcher and waits for its first run to end with `result`.
    std::unique_ptr<LauncherProcess> startAndInstall(const std::string& name, const std::string& result = installed)
    {
        auto launcher = start(name);
        EXPECT_FALSE(launcher->window().empty()) << launcher->log();
        EXPECT_TRUE(launcher->waitForLog(result, runTimeout)) << launcher->log();
        EXPECT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
        return launcher;
    }

    // Takes screenshots until `done` holds for one (or the time is up); the
    // last one is kept under `name`.
    template <typename Predicate>
    Image screenshotWhen(LauncherProcess& launcher, const std::string& name, Predicate done)
    {
        Image shot;
        for (int i = 0; i < 50; ++i) {
            shot = launcher.screenshot(name);
            if (done(shot))
                break;
            std::this_thread::sleep_for(100ms);
        }
        return shot;
    }

    void expectGameInstalled(int version = 1)
    {
        auto files = filesUnder(program_.path());
        for (const auto& [path, content] : demoGameFiles()) {
            ASSERT_TRUE(files.count(path)) << path;
            EXPECT_EQ(files[path], content) << path;
        }
        EXPECT_EQ(readFile(program_.path() / "Orvendal.ini"), std::to_string(version));
    }

    void expectGameStartedOnce()
    {
        // The client creates its record before it writes the line: wait for
        // the whole line, not just the file.
        fs::path started = program_.path() / "velquin-started.log";
        std::string record;
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(started) && (record = readFile(started)).ends_with('\n'))
                break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(record, "Velquin started \n");
    }

    static XvfbDisplay* display_;
    TempDir runtime_;
    TempDir logs_;
    TempDir game_;
    ReleaseTree tree_;
    TempDir program_;
    fs::path launcher_;
    std::unique_ptr<NginxServer> server_;
    std::optional<StandInOpener> opener_;
};

XvfbDisplay* LauncherEndToEnd::display_ = nullptr;

TEST_F(LauncherEndToEnd, FreshInstallEnablesPlayWhichStartsTheGameAndEndsTheLauncher)
{
    auto launcher = start("fresh");
    ASSERT_FALSE(launcher->window().empty()) << launcher->log();
    launcher->screenshot("fresh-start");
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    launcher->screenshot("fresh-installed");
    expectGameInstalled();
    EXPECT_FALSE(fs::exists(program_.path() / "data" / "maps" / "ashen_vale.map.gz"));

    // Every caption and the result reach the log, in order.
    std::string log = launcher->log();
    std::size_t position = 0;
    for (std::string caption : {"Initializing...", "Determining installed version...", "Checking for updates...",
                                "Downloading latest patch info...", installed.c_str()}) {
        // The first caption is the one the window starts with, not a change.
        if (caption == "Initializing...")
            continue;
        auto found = log.find(caption, position);
        ASSERT_NE(found, std::string::npos) << caption << "\n" << log;
        position = found;
    }

    // A news panel hands its web link to the desktop, and the launcher stays.
    launcher->click(launcher->layout.newsPanel[0]);
    EXPECT_TRUE(opener_->waitForCalls(1, 10s)) << launcher->log();
    EXPECT_EQ(opener_->calls(), (std::vector<std::string>{"https://example.com/velquin/news/patch-1"}));
    EXPECT_EQ(launcher->logCount("ignored"), 0);

    launcher->click(launcher->layout.play);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    expectGameStartedOnce();

    // The log a player can send lies beside the launcher, from the first line to the last.
    const std::string logFile = readFile(program_.path() / "Orvendal.log");
    EXPECT_NE(logFile.find("launcher v1.02 started in"), std::string::npos) << logFile;
    EXPECT_NE(logFile.find(installed), std::string::npos) << logFile;
    EXPECT_NE(logFile.find("Game started"), std::string::npos) << logFile;
}

TEST_F(LauncherEndToEnd, NewsInAnyLanguageIsReadAsUtf8AndDrawn)
{
    // French, Russian and Japanese, which no ANSI code page holds together.
    tree_.publishNews("F\xC3\xAAte\nLa f\xC3\xAAte des moissons\nJusqu'au 30\nhttps://example.com/fete\n"
                      "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\n"
                      "\xD0\x97\xD0\xB8\xD0\xBC\xD0\xBD\xD0\xB8\xD0\xB9 \xD1\x84\xD0\xB5\xD1\x81\xD1\x82\xD0\xB8"
                      "\xD0\xB2\xD0\xB0\xD0\xBB\xD1\x8C\n20.12\nhttps://example.com/ru\n"
                      "\xE6\x9D\xB1\xE4\xBA\xAC\n\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x90\xE3\x83\xBC\xE3\x81\xAE"
                      "\xE4\xBF\x9D\xE5\xAE\x88\n22.12\nhttps://example.com/ja\n",
                      true);
    auto launcher = startAndInstall("news-any-language");
    EXPECT_TRUE(launcher->waitForLog("News shown: F\xC3\xAAte | \xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81"
                                     "\xD1\x82\xD0\xB8 | \xE6\x9D\xB1\xE4\xBA\xAC",
                                     10s))
        << launcher->log();
    const auto& at = launcher->layout;
    Image shot = screenshotWhen(*launcher, "news-any-language", [&](const Image& s) {
        return meanBrightness(s, {at.newsPanel[2].x, at.newsPanel[2].y, 150, at.newsPanel[2].height}) > 30;
    });
    for (const Box& panel : at.newsPanel) {
        // The headline at the panel's left, in light grey over the dark panel.
        const Box headline{panel.x + 10, panel.y + 20, 140, panel.height - 40};
        std::size_t lit = 0;
        for (int y = headline.y; y < headline.y + headline.height; ++y)
            for (int x = headline.x; x < headline.x + headline.width; ++x)
                lit += ((shot.at(x, y) >> 8) & 0xFF) > 200;
        EXPECT_GT(lit, 100u) << "no headline in the panel at y " << panel.y;
    }
    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

TEST_F(LauncherEndToEnd, LongNewsTextsKeepToTheirLines)
{
    // The same entry twice, once with short texts, once with texts far too
    // long for the panel: the long ones must stay inside it, and the
    // headline in its column left of the subtitles.
    auto shotWith = [&](const std::string& name, const std::string& result, const std::string& large,
                        const std::string& upper, const std::string& lower) {
        tree_.publishNews(large + "\n" + upper + "\n" + lower + "\nhttps://example.com/news\n");
        auto launcher = startAndInstall(name, result);
        EXPECT_TRUE(launcher->waitForLog("News shown: " + large, 10s)) << launcher->log();
        const Box panel = launcher->layout.newsPanel[0];
        Image shot = screenshotWhen(*launcher, name, [&](const Image& s) {
            return meanBrightness(s, {panel.x, panel.y, 100, panel.height}) > 20;
        });
        launcher->click(launcher->layout.close);
        EXPECT_EQ(launcher->waitForExit(10s), 0);
        return shot;
    };
    const Image brief = shotWith("news-short-texts", installed, "12.03", "Patch notes", "Read more");
    const Image verbose = shotWith(
        "news-long-texts", "Latest version already installed!", "Season of Embers and the Volcanic Isles",
        "A new raid on the volcanic isles, twelve quests across the ashen plains, a reworked crafting system and "
        "more than forty fixes to mounts, maps and the market.",
        "Read the complete patch notes on our website before you play");
    const WindowLayout at{};
    const Box panel = at.newsPanel[0];
    const int column = static_cast<int>(0.465 * panel.width);
    // Around the panel nothing changed: no text spilled out of it.
    for (const Box& outside : {Box{0, at.content.y, panel.x, at.content.height},
                               Box{panel.x + panel.width, at.content.y, 360, at.content.height},
                               Box{panel.x, panel.y + panel.height, panel.width, at.newsPanel[1].y - panel.y - panel.height},
                               Box{panel.x, at.content.y, panel.width, panel.y - at.content.y}})
        EXPECT_EQ(differingShare(brief, verbose, outside), 0.0) << "text outside its panel at " << outside.x << "," << outside.y;
    // The headline's band left of the subtitles changed; the subtitles'
    // column right of it changed only where they are drawn.
    EXPECT_GT(differingShare(brief, verbose, {panel.x, panel.y, column, panel.height}), 0.02);
    EXPECT_GT(differingShare(brief, verbose, {panel.x + column, panel.y, panel.width - column, panel.height}), 0.02);
}

TEST_F(LauncherEndToEnd, SecondStartBringsTheFirstForwardAndEnds)
{
    auto first = startAndInstall("first");
    ASSERT_EQ(launcherWindows().size(), 1u);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    // Only the exact word skips the guard; near misses are plain starts.
    for (const auto& c : {Case{"no words", {}}, Case{"word in other case", {"-IgnoreInstances"}},
                          Case{"word with a blank", {"-ignoreinstances "}},
                          Case{"two words", {"-ignoreinstances", "-uninstall"}}}) {
        auto second = start(std::string("second-") + c.what);
        EXPECT_EQ(second->waitForExit(10s), 0) << c.what << "\n" << second->log();
        EXPECT_NE(second->log().find("brought to the front"), std::string::npos) << c.what << "\n" << second->log();
        EXPECT_EQ(second->log().find("Window shown"), std::string::npos) << c.what;
        EXPECT_EQ(launcherWindows().size(), 1u) << c.what;
    }
    EXPECT_TRUE(first->running());
    first->screenshot("second-start-handed-over");
    // A start that hands over leaves the running launcher's log file alone.
    EXPECT_NE(readFile(program_.path() / "Orvendal.log").find(installed), std::string::npos);
    EXPECT_FALSE(fs::exists(program_.path() / "Orvendal.previous.log"));

    // With the word, a second launcher opens beside the first.
    auto beside = start("beside", {"-ignoreinstances"});
    ASSERT_FALSE(beside->window().empty()) << beside->log();
    EXPECT_TRUE(beside->waitForLog("Latest version already installed!", runTimeout)) << beside->log();
    EXPECT_EQ(launcherWindows().size(), 2u);
    beside->click(beside->layout.close);
    EXPECT_EQ(beside->waitForExit(10s), 0);

    // The first launcher still answers, and ends with its Close button.
    first->click(first->layout.close);
    EXPECT_EQ(first->waitForExit(10s), 0);
    // Its lock went with it: the next start is a first start again.
    auto again = start("after-close");
    EXPECT_FALSE(again->window().empty()) << again->log();
    EXPECT_TRUE(again->waitForLog("Latest version already installed!", runTimeout)) << again->log();
}

TEST_F(LauncherEndToEnd, LockHeldByALauncherWithoutWindowTellsTheUserToCloseIt)
{
    // A launcher still starting: the lock is taken, nobody answers yet.
    std::optional<platform::InstanceGuard> starting;
    std::unique_ptr<ChildProcess> holder;
    if (windowsLauncher()) {
        // The named mutex, held by a Windows program under the same Wine.
        holder = std::make_unique<ChildProcess>(wineCommand(requiredEnvironment("ORVENDAL_WINDOWS_INSTANCE_HOLDER"), {}),
                                                ChildProcess::Options{.pipeStdout = true, .stdoutFile = {}, .stderrFile = {}});
        const auto held = holder->readLine(60s);
        ASSERT_TRUE(held && held->starts_with("held")) << (held ? *held : "nothing");
    } else {
        starting.emplace(runtime_.path().string(), instanceMutexName);
        ASSERT_EQ(starting->lock(), platform::InstanceLockResult::Acquired);
    }

    auto second = start("no-answer");
    ASSERT_TRUE(second->waitForLog("Error!: Please close any previous instances of this program and try again.", 20s))
        << second->log();
    // The box is a real dialog on the display; answer it as a user would.
    auto box = second->waitForBox("Error!", 10s);
    ASSERT_TRUE(box) << "no error box appeared";
    std::this_thread::sleep_for(300ms);
    xTool({"import", "-silent", "-window", box->id, (screenshotDirectory() / "instance-error-box.png").string()});
    EXPECT_TRUE(clickOkButton(*box, second->logFile()));
    EXPECT_EQ(second->waitForExit(10s), 0) << second->log();
    EXPECT_EQ(second->log().find("Window shown"), std::string::npos);
    EXPECT_TRUE(launcherWindows().empty());
}

// Start-up failures reach the "Error!" box and end the launcher with 0.
TEST_F(LauncherEndToEnd, NoDisplayEndsWithTheErrorBoxLogged)
{
    if (windowsLauncher())
        GTEST_SKIP() << "Wine needs its display before the launcher runs";
    // No such display. Left to itself SDL would fall back to its offscreen
    // driver, and the launcher would update, and ask, where nobody sees it.
    const std::string display = ::getenv("DISPLAY");
    for (const char* driver : {"", "x11"}) {
        SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
        ::setenv("DISPLAY", ":65000", 1);
        if (*driver)
            ::setenv("SDL_VIDEODRIVER", driver, 1);
        auto launcher = start(std::string("no-display-") + driver);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("SDL_VIDEODRIVER");
        EXPECT_EQ(launcher->waitForExit(20s), 0) << launcher->log();
        EXPECT_NE(launcher->log().find("Error!: SDL_Init failed: "), std::string::npos) << launcher->log();
        EXPECT_EQ(launcher->log().find("Window shown"), std::string::npos);
        EXPECT_FALSE(fs::exists(program_.path() / "Orvendal.ini"));
    }
}

TEST_F(LauncherEndToEnd, WindowThatCannotBeBuiltShowsTheErrorBoxAndHandsNothingOver)
{
    if (windowsLauncher())
        GTEST_SKIP() << "SDL's window creation is made to fail here";
    // SDL creates the window with a visual the display does not have.
    ::setenv("SDL_VIDEO_X11_WINDOW_VISUALID", "0x7ffffff0", 1);
    auto failing = start("window-fails");
    ::unsetenv("SDL_VIDEO_X11_WINDOW_VISUALID");
    ASSERT_TRUE(failing->waitForLog("Error!: SDL_CreateWindow failed", 20s)) << failing->log();
    const auto box = failing->waitForBox("Error!", 20s);
    ASSERT_TRUE(box) << failing->log();

    // Meanwhile a second start finds nobody answering: it tells the user to
    // close the first instead of handing over to a window that is not there.
    auto second = start("window-fails-second");
    ASSERT_TRUE(second->waitForLog("Error!: Please close any previous instances of this program and try again.", 20s))
        << second->log();
    EXPECT_EQ(second->log().find("brought to the front"), std::string::npos) << second->log();
    // Two boxes titled alike now; each launcher logs the answer to its own.
    // The second launcher logs its text before its box shows, and a box that
    // shows while the pointer answers the first would take its click.
    const auto boxesShown = [] {
        const auto windows = topLevelWindows();
        return std::count_if(windows.begin(), windows.end(), [](const TopLevelWindow& w) { return w.title == "Error!"; });
    };
    for (int i = 0; i < 400 && boxesShown() < 2; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(boxesShown(), 2) << failing->log() << second->log();
    for (int i = 0; i < 2; ++i) {
        const auto open = waitForTopLevelWindow("Error!", 10s);
        ASSERT_TRUE(open) << failing->log() << second->log();
        EXPECT_TRUE(closeByPointer(*open));
    }
    for (const auto* launcher : {second.get(), failing.get()})
        EXPECT_TRUE(launcher->waitForLog(std::string(platform::messageBoxAnsweredLine) + "Error!", 10s))
            << launcher->log();
    EXPECT_EQ(second->waitForExit(10s), 0) << second->log();
    EXPECT_EQ(failing->waitForExit(10s), 0) << failing->log();
    EXPECT_TRUE(launcherWindows().empty());
}

TEST_F(LauncherEndToEnd, LockThatCannotBeTakenStartsWithoutIt)
{
    if (windowsLauncher())
        GTEST_SKIP() << "the Windows guard is a named mutex";
    // Where the lock file belongs stands a directory.
    platform::InstanceGuard guard(runtime_.path().string(), instanceMutexName);
    fs::create_directory(guard.lockName());
    auto launcher = startAndInstall("lock-unavailable");
    EXPECT_NE(launcher->log().find("unavailable; starting without it"), std::string::npos) << launcher->log();
    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// The executable's path is longer than the 260 characters Windows answers
// with at first: the launcher still finds its whole directory.
TEST_F(LauncherEndToEnd, ProgramDirectoryLongerThan260CharactersIsFoundWhole)
{
    fs::path directory = program_.path();
    while (directory.string().size() < 300)
        directory /= "a-directory-name-of-some-length";
    fs::create_directories(directory);
    fs::copy_file(launcher_, directory / "Orvendal.exe");
    LauncherProcess launcher(directory / "Orvendal.exe", {"-uninstall"}, logs_.path() / "long-path.log");
    EXPECT_EQ(launcher.waitForExit(60s), 0) << launcher.log();
    const std::string shown = windowsLauncher() ? windowsPath(directory) : directory.string();
    // The whole line (Windows ends it with a carriage return and a line feed).
    const std::string line = " started in " + shown + (windowsLauncher() ? "\r\n" : "\n");
    EXPECT_NE(launcher.log().find(line), std::string::npos) << shown << "\n" << launcher.log();
}

TEST_F(LauncherEndToEnd, GearMenuRepairAndAboutRespondToThePointer)
{
    auto launcher = startAndInstall("menu");
    const auto& at = launcher->layout;
    Image plain = launcher->screenshot("main-finished");

    launcher->click(at.menu);
    Image menu = screenshotWhen(*launcher, "menu-open",
                                [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    ASSERT_GT(differingShare(menu, plain, at.menuBox), 0.2) << "the menu did not open";

    // A second click on the gear closes it again.
    launcher->click(at.menu);
    Image closed = screenshotWhen(*launcher, "menu-closed",
                                  [&](const Image& s) { return differingShare(s, plain, at.menuBox) < 0.01; });
    EXPECT_LT(differingShare(closed, plain, at.menuBox), 0.01) << "the menu did not close";

    // Repair: the whole list is checked again although the version is current.
    launcher->click(at.menu);
    screenshotWhen(*launcher, "menu-open-again", [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    launcher->click(at.repairItem);
    ASSERT_TRUE(launcher->waitForLog("All files have been checked and are up to date!", runTimeout)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Downloading latest patch info..."), 2);
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s, 2)) << launcher->log();
    launcher->screenshot("repair-finished");

    // About: the veil darkens the window; the wheel scrolls the text.
    launcher->click(at.menu);
    screenshotWhen(*launcher, "menu-open-for-about", [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    launcher->click(at.aboutItem);
    Image about = screenshotWhen(*launcher, "about-top", [&](const Image& s) {
        return meanBrightness(s, at.content) < meanBrightness(plain, at.content) * 0.5;
    });
    ASSERT_LT(meanBrightness(about, at.content), meanBrightness(plain, at.content) * 0.5) << "About did not open";

    launcher->wheel(at.aboutText.centreX(), at.aboutText.centreY(), -5);
    Image scrolled = screenshotWhen(*launcher, "about-scrolled",
                                    [&](const Image& s) { return differingShare(s, about, at.aboutText) > 0.01; });
    EXPECT_GT(differingShare(scrolled, about, at.aboutText), 0.01) << "the wheel did not scroll";

    // Back up by as many notches, and further: the top stays the top.
    launcher->wheel(at.aboutText.centreX(), at.aboutText.centreY(), 8);
    Image top = screenshotWhen(*launcher, "about-back-at-top",
                               [&](const Image& s) { return differingShare(s, about, at.aboutText) < 0.001; });
    EXPECT_LT(differingShare(top, about, at.aboutText), 0.001);

    launcher->click(at.continueArrow);
    Image after = screenshotWhen(*launcher, "about-closed", [&](const Image& s) {
        return meanBrightness(s, at.content) > meanBrightness(plain, at.content) * 0.9;
    });
    EXPECT_GT(meanBrightness(after, at.content), meanBrightness(plain, at.content) * 0.9) << "About did not close";

    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// The caption's percent while files are updated; -1 in any other phase.
int updatePercent(LauncherProcess& launcher)
{
    const std::string prefix = "Orvendal - Updating files (";
    const std::string title = launcher.title();
    if (!title.starts_with(prefix))
        return -1;
    return std::atoi(title.c_str() + prefix.size());
}

// Pause and the speed limit as a player meets them, by pointer and by keys:
// Pause in the gear menu holds a slow download (nothing more arrives), Resume
// goes on and asks the server only for the rest; the limit item's choice is
// kept for the next start.
TEST_F(LauncherEndToEnd, GearMenuPausesResumesAndLimitsTheUpdate)
{
    // 6 MiB that do not compress, sent at 1 MiB/s: long enough to pause.
    const std::string big = randomBytes(6 << 20, 11);
    auto files = demoGameFiles();
    files["data/big.pak"] = big;
    writeGame(game_.path(), files);
    tree_.publish(game_.path(), 2);
    server_.reset();
    server_ = std::make_unique<NginxServer>(
        NginxServer::Options{.root = tree_.root(), .port = deploymentPort(), .bytesPerSecond = 1 << 20});

    auto launcher = start("pause");
    ASSERT_FALSE(launcher->window().empty()) << launcher->log();
    const auto& at = launcher->layout;
    int percent = -1;
    for (int i = 0; i < 600 && (percent = updatePercent(*launcher)) < 5; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(percent, 5) << launcher->title() << "\n" << launcher->log();
    ASSERT_LT(percent, 70) << "the update went too fast to be paused";
    Image plain = launcher->screenshot("pause-updating");

    launcher->click(at.menu);
    Image menu = screenshotWhen(*launcher, "pause-menu-open",
                                [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    ASSERT_GT(differingShare(menu, plain, at.menuBox), 0.2) << "the menu did not open";
    launcher->click(at.pauseItem);
    ASSERT_TRUE(launcher->waitForLog("Update paused", 10s)) << launcher->log();
    // Within a second the transfers stand; the percent then stays.
    std::this_thread::sleep_for(1500ms);
    const int paused = updatePercent(*launcher);
    Image pausedShot = screenshotWhen(*launcher, "pause-paused",
                                      [&](const Image& s) { return differingShare(s, menu, at.pauseItem) > 0.02; });
    EXPECT_GT(differingShare(pausedShot, menu, at.pauseItem), 0.02) << "the item still says Pause update";
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(updatePercent(*launcher), paused) << "bytes still arrive while paused";
    EXPECT_TRUE(launcher->running());

    // Resume by keys: Down into the menu (Repair is disabled during a run),
    // past About to the pause item, Enter.
    launcher->key("Down Down Return");
    ASSERT_TRUE(launcher->waitForLog("Update resumed", 10s)) << launcher->log();
    launcher->click(at.speedLimitItem);
    ASSERT_TRUE(launcher->waitForLog("Speed limit: 1 MB/s", 10s)) << launcher->log();
    launcher->screenshot("pause-resumed-limited");
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    EXPECT_EQ(readFile(program_.path() / "data/big.pak"), big);
    EXPECT_EQ(readFile(program_.path() / "speed_limit.txt"), "1048576");

    // Asked twice: the start, and the rest from where the pause left it.
    std::vector<ServedRequest> requests;
    for (const ServedRequest& request : server_->requests())
        if (request.path == "/patch/2/files/data/big.pak.gz")
            requests.push_back(request);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].status, 206);
    // The second asks only for what the pause had not kept (more than 5 %
    // had arrived by then); the file above is whole. nginx logs an aborted
    // stream as sent whole, so the first request's count says nothing.
    const auto size = static_cast<std::int64_t>(fs::file_size(tree_.root() / "patch/2/files/data/big.pak.gz"));
    EXPECT_GT(requests[1].bodyBytes, 0);
    EXPECT_LT(requests[1].bodyBytes, size - size / 20);

    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
    auto again = start("pause-again");
    ASSERT_FALSE(again->window().empty()) << again->log();
    EXPECT_TRUE(again->waitForLog("Kept from the last start: Speed limit: 1 MB/s", 20s)) << again->log();
    again->click(again->layout.close);
    again->waitForExit(10s);
}

// A channel that offers a public test branch, and the branch that offers
// the way back: the gear menu lists both, a choice asks once, and Yes keeps
// the choice and installs the other channel's version (with the same
// number) and shows its news.
TEST_F(LauncherEndToEnd, GearMenuSwitchesToAnotherBranchAndBack)
{
    auto testFiles = demoGameFiles();
    testFiles["docs/readme.txt"] = "Velquin public test\n";
    TempDir testGame;
    writeGame(testGame.path(), testFiles);
    tree_.publish(testGame.path(), 1, "public-test");
    tree_.publishNews("Test\nThe public test opens\nTry the new maps\nhttps://example.com/velquin/test\n", false,
                      "public-test");
    const std::string branches = "\tLive\npublic-test\tPublic test\n";
    tree_.publishBranches(branches);
    tree_.publishBranches(branches, "public-test");

    auto launcher = startAndInstall("branch");
    const auto& at = launcher->layout;
    ASSERT_TRUE(launcher->waitForLog("Branches offered: Live | Public test", 10s)) << launcher->log();
    Image plain = launcher->screenshot("branch-main");

    launcher->click(at.menu);
    Image menu = screenshotWhen(*launcher, "branch-menu-open",
                                [&](const Image& s) { return differingShare(s, plain, at.branchItem[1]) > 0.2; });
    ASSERT_GT(differingShare(menu, plain, at.branchItem[1]), 0.2) << "the menu shows no branches";
    // The branch in use is no switch: choosing it asks nothing.
    launcher->click(at.branchItem[0]);
    launcher->click(at.branchItem[1]);
    ASSERT_TRUE(launcher->waitForLog("Branch asked: Public test", 10s)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Branch asked:"), 1);
    Image question = screenshotWhen(*launcher, "branch-question", [&](const Image& s) {
        return meanBrightness(s, at.content) < meanBrightness(plain, at.content) * 0.5;
    });
    ASSERT_LT(meanBrightness(question, at.content), meanBrightness(plain, at.content) * 0.5) << "no question";

    // No (Escape): nothing changes.
    launcher->key("Escape");
    ASSERT_TRUE(launcher->waitForLog("Branch question answered: No", 10s)) << launcher->log();
    screenshotWhen(*launcher, "branch-question-gone", [&](const Image& s) {
        return meanBrightness(s, at.content) > meanBrightness(plain, at.content) * 0.9;
    });
    EXPECT_FALSE(fs::exists(program_.path() / "branch.txt"));
    EXPECT_EQ(launcher->logCount("Downloading latest patch info..."), 1);

    // By keys: the gear, down past Repair, About and the speed limit (Pause
    // is disabled without an update) and Live to Public test; Tab from No
    // to Yes.
    launcher->key("Tab Tab Return");
    screenshotWhen(*launcher, "branch-menu-by-keys",
                   [&](const Image& s) { return differingShare(s, plain, at.branchItem[1]) > 0.2; });
    launcher->key("Down Down Down Down Down Return");
    ASSERT_TRUE(launcher->waitForLog("Branch asked: Public test", 10s, 2)) << launcher->log();
    launcher->key("Tab Return");
    ASSERT_TRUE(launcher->waitForLog("Branch question answered: Yes, channel public-test", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout, 2)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s, 2)) << launcher->log();
    EXPECT_EQ(readFile(program_.path() / "branch.txt"), "public-test\n");
    EXPECT_EQ(readFile(program_.path() / "docs/readme.txt"), "Velquin public test\n");
    EXPECT_TRUE(launcher->waitForLog("News shown: Test", 10s)) << launcher->log();
    launcher->screenshot("branch-public-test");

    // And back, by the pointer: Live asks, Yes installs the default
    // layout's version 1 again.
    launcher->click(at.menu);
    screenshotWhen(*launcher, "branch-menu-public-test",
                   [&](const Image& s) { return differingShare(s, plain, at.branchItem[1]) > 0.2; });
    launcher->click(at.branchItem[0]);
    ASSERT_TRUE(launcher->waitForLog("Branch asked: Live", 10s)) << launcher->log();
    screenshotWhen(*launcher, "branch-question-back", [&](const Image& s) {
        return meanBrightness(s, at.content) < meanBrightness(plain, at.content) * 0.5;
    });
    launcher->click(at.switchBranch);
    ASSERT_TRUE(launcher->waitForLog("Branch question answered: Yes, the default layout", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout, 3)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s, 3)) << launcher->log();
    EXPECT_EQ(readFile(program_.path() / "branch.txt"), "\n");
    for (const auto& [path, content] : demoGameFiles())
        EXPECT_EQ(readFile(program_.path() / path), content) << path;
    EXPECT_TRUE(launcher->waitForLog("News shown: 15.12", 10s, 2)) << launcher->log();

    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

TEST_F(LauncherEndToEnd, KeyboardReachesEveryButtonAndTheCaptionSaysWhatHappens)
{
    auto launcher = startAndInstall("keyboard");
    const auto& at = launcher->layout;
    EXPECT_EQ(launcher->waitForTitle("Orvendal - Ready to play"), "Orvendal - Ready to play");
    Image plain = launcher->screenshot("keyboard-before");

    // Tab: a ring round the first button of the title strip.
    launcher->key("Tab");
    Image minimise = screenshotWhen(*launcher, "keyboard-focus-minimise",
                                    [&](const Image& s) { return differingShare(s, plain, at.minimize) > 0.05; });
    ASSERT_GT(differingShare(minimise, plain, at.minimize), 0.05) << "no focus ring";

    // Tab to the gear, Enter opens the menu; Tab, Tab and Enter open About.
    launcher->key("Tab Return");
    Image menu = screenshotWhen(*launcher, "keyboard-menu-open",
                                [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    ASSERT_GT(differingShare(menu, plain, at.menuBox), 0.2) << "Enter did not open the menu";
    EXPECT_LT(differingShare(menu, plain, at.minimize), 0.01) << "the ring stayed on minimise";
    launcher->key("Tab Tab Return");
    Image about = screenshotWhen(*launcher, "keyboard-about", [&](const Image& s) {
        return meanBrightness(s, at.content) < meanBrightness(plain, at.content) * 0.5;
    });
    ASSERT_LT(meanBrightness(about, at.content), meanBrightness(plain, at.content) * 0.5) << "About did not open";

    // End, Home and Page Down scroll the text.
    launcher->key("End");
    Image end = screenshotWhen(*launcher, "keyboard-about-end",
                               [&](const Image& s) { return differingShare(s, about, at.aboutText) > 0.01; });
    EXPECT_GT(differingShare(end, about, at.aboutText), 0.01) << "End did not scroll";
    launcher->key("Home");
    Image top = screenshotWhen(*launcher, "keyboard-about-home",
                               [&](const Image& s) { return differingShare(s, about, at.aboutText) < 0.001; });
    EXPECT_LT(differingShare(top, about, at.aboutText), 0.001) << "Home did not go back to the top";
    launcher->key("Next");
    Image page = screenshotWhen(*launcher, "keyboard-about-page-down",
                                [&](const Image& s) { return differingShare(s, about, at.aboutText) > 0.01; });
    EXPECT_GT(differingShare(page, about, at.aboutText), 0.01) << "Page Down did not scroll";

    // Escape closes About; the focus goes to what the player most likely
    // does next, Play, not back to the gear.
    launcher->key("Escape");
    Image after = screenshotWhen(*launcher, "keyboard-about-closed", [&](const Image& s) {
        return meanBrightness(s, at.content) > meanBrightness(plain, at.content) * 0.9;
    });
    EXPECT_GT(meanBrightness(after, at.content), meanBrightness(plain, at.content) * 0.9) << "Escape kept About";
    EXPECT_GT(differingShare(after, plain, at.play), 0.01) << "no ring on Play";
    EXPECT_LT(differingShare(after, plain, at.menu), 0.01) << "the ring went back to the gear";

    // Typed faster than the window ticks: Tab, Tab from Play to the gear,
    // Enter opens the menu, Tab, Tab and Enter open About. Each key acts on
    // the view the keys before it led to: never on a news panel.
    launcher->key("Tab Tab Return Tab Tab Return");
    Image quick = screenshotWhen(*launcher, "keyboard-typed-ahead-about", [&](const Image& s) {
        return meanBrightness(s, at.content) < meanBrightness(plain, at.content) * 0.5;
    });
    ASSERT_LT(meanBrightness(quick, at.content), meanBrightness(plain, at.content) * 0.5) << "About did not open";
    EXPECT_TRUE(opener_->calls().empty()) << "a news link was opened";
    launcher->key("Escape");
    screenshotWhen(*launcher, "keyboard-typed-ahead-closed", [&](const Image& s) {
        return meanBrightness(s, at.content) > meanBrightness(plain, at.content) * 0.9;
    });

    // A click takes the ring away; then Enter plays.
    launcher->click(600, 200);
    screenshotWhen(*launcher, "keyboard-ring-gone",
                   [&](const Image& s) { return differingShare(s, plain, at.play) < 0.01; });
    launcher->key("Return");
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    expectGameStartedOnce();
}

// Task bars group the window and find its .desktop entry by its class, and
// show its icon: the class named after the game, the embedded picture.
TEST_F(LauncherEndToEnd, TheDesktopKnowsTheWindowByTheGamesClassAndIcon)
{
    auto launcher = startAndInstall("desktop-class");
    const std::string window = launcher->window();
    ASSERT_FALSE(window.empty()) << launcher->log();
    const std::string name(desktopClassName);
    EXPECT_EQ(name, "orvendal");
    const std::string windowClass = xTool({"xprop", "-id", window, "WM_CLASS"});
    EXPECT_NE(windowClass.find("= \"" + name + "\", \"" + name + "\""), std::string::npos) << windowClass;
    // xprop draws the icon property's picture and names its size.
    const std::string icon = xTool({"xprop", "-id", window, "-len", "8", "_NET_WM_ICON"});
    EXPECT_NE(icon.find("Icon (256 x 256)"), std::string::npos) << icon;
    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// The flags of a window's WM_HINTS; 0 when it has none.
long windowHintFlags(const std::string& window)
{
    // "WM_HINTS = 259"
    const std::string line = xTool({"xprop", "-id", window, "-f", "WM_HINTS", "32i", " = $0\n", "WM_HINTS"});
    const auto equals = line.find(" = ");
    return equals == std::string::npos ? 0 : std::stol(line.substr(equals + 3));
}

constexpr long urgencyHint = 1L << 8; // Xlib's XUrgencyHint

// Gives the input focus to the root window: no window of a program has it.
void focusNoWindow()
{
    // "xwininfo: Window id: 0x25d (the root window) (has no name)"
    const std::string root = xTool({"xwininfo", "-root"});
    const auto at = root.find("Window id: ");
    ASSERT_NE(at, std::string::npos) << root;
    const std::size_t id = at + std::string("Window id: ").size();
    xTool({"xdotool", "windowfocus", "--sync", root.substr(id, root.find(' ', id) - id)});
}

TEST_F(LauncherEndToEnd, ReleasingTheButtonOutsideTheWindowIsNoClick)
{
    auto launcher = startAndInstall("release-outside");
    const auto& at = launcher->layout;
    Image plain = launcher->screenshot("release-outside-before");

    // Press on Close, leave the window over its top edge, release out there.
    launcher->moveTo(at.close.centreX(), at.close.centreY());
    launcher->pressButton();
    launcher->moveBy(0, -50);
    launcher->releaseButton();

    // Events come in order: once the gear opens the menu, the release is long served.
    launcher->click(at.menu);
    Image menu = screenshotWhen(*launcher, "release-outside-menu",
                                [&](const Image& s) { return differingShare(s, plain, at.menuBox) > 0.2; });
    EXPECT_GT(differingShare(menu, plain, at.menuBox), 0.2) << launcher->log();
    EXPECT_TRUE(launcher->running()) << "the release outside closed the launcher";

    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

TEST_F(LauncherEndToEnd, PlayThatTheDesktopRefusesKeepsTheLauncherOpen)
{
    if (windowsLauncher()) {
        // The shell refuses to start a client that is not there; the box
        // says so.
        auto launcher = startAndInstall("play-refused");
        const fs::path client = program_.path() / "system" / "Velquin.exe";
        const std::string content = readFile(client);
        fs::remove(client);
        launcher->click(launcher->layout.play);
        ASSERT_TRUE(launcher->waitForLog("The game was not found: ", 10s)) << launcher->log();
        auto box = launcher->waitForBox("Error!", 10s);
        ASSERT_TRUE(box) << "no box appeared" << launcher->log();
        EXPECT_TRUE(clickOkButton(*box, launcher->logFile()));
        EXPECT_TRUE(launcher->running());
        // Play is still there; with the client back the shell starts it.
        writeFile(client, content);
        launcher->click(launcher->layout.play);
        EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
        expectGameStartedOnce();
        return;
    }
    // A client this system cannot run itself (a Windows program): Play hands
    // it to the desktop's opener, which here knows nothing to open it with.
    const fs::path client = game_.path() / "system" / "Velquin.exe";
    writeFile(client, std::string("MZ\x90\x00\x03 a program for another system", 34));
    fs::permissions(client, fs::perms::owner_read | fs::perms::owner_write);
    tree_.publish(game_.path(), 2);
    opener_->answer(3);

    auto launcher = startAndInstall("play-refused");
    launcher->click(launcher->layout.play);
    // The player sees which file would not start, in a box on the display.
    const std::string installedClient = (program_.path() / "system" / "Velquin.exe").string();
    ASSERT_TRUE(launcher->waitForLog("The game could not be started: " + installedClient, 10s)) << launcher->log();
    auto box = launcher->waitForBox("Error!", 10s);
    ASSERT_TRUE(box) << "no box appeared" << launcher->log();
    std::this_thread::sleep_for(300ms);
    xTool({"import", "-silent", "-window", box->id, (screenshotDirectory() / "play-refused-box.png").string()});
    EXPECT_TRUE(clickOkButton(*box, launcher->logFile()));
    EXPECT_TRUE(launcher->running());
    EXPECT_EQ(opener_->calls(), (std::vector<std::string>{installedClient}));

    // Play is still there; this time the desktop starts the client.
    opener_->answer(0);
    launcher->click(launcher->layout.play);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    EXPECT_EQ(opener_->calls(), (std::vector<std::string>{installedClient, installedClient}));
}

// The publishing mistake that once restarted a launcher 14 times in 8
// seconds: the published launcher is the running one, but launcher_version
// says it is newer (orvendal-publish refuses this, so the document is signed
// by hand). The launcher that its self-update started does not update again
// and installs the game: one restart, and each run's log beside it.
TEST_F(LauncherEndToEnd, ALauncherPublishedAboveItsOwnVersionCostsOneRestart)
{
    const fs::path patch = tree_.root() / "patch";
    fs::copy_file(launcher_, patch / "latest_launcher.exe", fs::copy_options::overwrite_existing);
    writeFile(patch / "latest.txt",
              "game_version=1\nlauncher_version=" + std::to_string(launcherVersion + 1) + "\nlauncher_checksum=" +
                  fileSha256Hex(widePath(launcher_)) + "\nlauncher_size=" +
                  std::to_string(fs::file_size(launcher_)) + "\nupdate_servers=1\n");
    ASSERT_EQ(runCommand({"openssl", "dgst", "-sha256", "-sign", (buildDirectory() / "demo-keys/first.key").string(),
                          "-out", (patch / "latest.sig").string(), (patch / "latest.txt").string()}),
              0);

    auto first = start("updating-itself");
    EXPECT_EQ(first->waitForExit(runTimeout), 0) << first->log();
    const fs::path log = program_.path() / "Orvendal.log";
    bool installedBySecond = false;
    for (int i = 0; i < 600 && !installedBySecond; ++i) {
        std::this_thread::sleep_for(100ms);
        installedBySecond = fs::exists(log) && readFile(log).find(playEnabled) != std::string::npos;
    }
    const std::string second = readFile(log);
    EXPECT_TRUE(installedBySecond) << second;
    EXPECT_NE(second.find("which its self-update has just started: not updating again in this start"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find(installed), std::string::npos) << second;
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 1);
    // The run before stays beside it: the one that updated the launcher.
    const std::string before = readFile(program_.path() / "Orvendal.previous.log");
    EXPECT_NE(before.find("Checking for updates..."), std::string::npos) << before;
    EXPECT_EQ(before.find(installed), std::string::npos) << before;
    expectGameInstalled();

    // The second launcher is no child of this test: close it through its window.
    const std::vector<std::string> windows = launcherWindows();
    ASSERT_EQ(windows.size(), 1u);
    const std::string pid = xTool({"xdotool", "getwindowpid", windows.front()});
    xTool({"xdotool", "mousemove", "--window", windows.front(), std::to_string(first->layout.close.centreX()),
           std::to_string(first->layout.close.centreY()), "click", "1"});
    for (int i = 0; i < 100 && !launcherWindows().empty(); ++i)
        std::this_thread::sleep_for(100ms);
    if (!launcherWindows().empty() && std::atoi(pid.c_str()) > 0)
        ::kill(std::atoi(pid.c_str()), SIGKILL);
    EXPECT_TRUE(launcherWindows().empty());
}

class FailedDownload : public LauncherEndToEnd {
protected:
    const std::string missing = "data/maps/frost_moor.map";

    void SetUp() override
    {
        LauncherEndToEnd::SetUp();
        fs::rename(tree_.copyOf(1, missing), stash_.path() / "copy.gz");
    }

    std::unique_ptr<LauncherProcess> startUntilReport(const std::string& name,
                                                      LauncherUser user = LauncherUser::Elevated)
    {
        auto launcher = start(name, {}, user);
        EXPECT_FALSE(launcher->window().empty()) << launcher->log();
        // The transfer's own error box comes first and holds the run until answered.
        auto box = launcher->waitForBox("cURL error - downloadBinaryFile", runTimeout);
        EXPECT_TRUE(box) << launcher->log();
        if (box) {
            std::this_thread::sleep_for(300ms);
            xTool({"import", "-silent", "-window", box->id, (screenshotDirectory() / (name + "-error-box.png")).string()});
            EXPECT_TRUE(clickOkButton(*box, launcher->logFile()));
        }
        EXPECT_TRUE(launcher->waitForLog("Report shown: Following files could not be updated:", runTimeout))
            << launcher->log();
        EXPECT_NE(launcher->log().find(missing + " (Error: "), std::string::npos) << launcher->log();
        return launcher;
    }

    // Publishes `count` more files right after the missing one in the list,
    // whose copies are missing too: with the missing one, they are among the
    // first files the update works on at once. Returns their paths.
    std::vector<std::string> withMoreMissing(int count)
    {
        std::vector<std::string> paths;
        for (int i = 1; i <= count; ++i) {
            paths.push_back("data/maps/frost_moor_" + std::to_string(i) + ".map");
            writeFile(game_.path() / paths.back(), std::string(20000 + i, 'f'));
        }
        tree_.publish(game_.path(), 2);
        fs::rename(tree_.copyOf(2, missing), stash_.path() / "copy.gz");
        for (const std::string& path : paths)
            fs::remove(tree_.copyOf(2, path));
        return paths;
    }

    TempDir stash_;
};

// Eight downloads fail together while the others go on: one box, answered
// with the pointer; the report names all eight, and the run ends.
TEST_F(FailedDownload, EightFailingTogetherShowOneBoxAndTheRunEnds)
{
    withMoreMissing(7);
    auto launcher = startUntilReport("eight-failing");
    // The report names three and counts the rest.
    EXPECT_NE(launcher->log().find("... and 5 more."), std::string::npos) << launcher->log();
    launcher->click(launcher->layout.continueArrow);
    ASSERT_TRUE(launcher->waitForLog("Some files had download issues.", runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    EXPECT_EQ(launcher->logCount(std::string(platform::messageBoxAnsweredLine) + "cURL error - downloadBinaryFile"), 1);
    EXPECT_EQ(launcher->logCount("cURL error - downloadBinaryFile (box not shown"), 7) << launcher->log();
    EXPECT_TRUE(waitForNoTopLevelWindow("cURL error - downloadBinaryFile", 0ms));
    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// Linux: a box's process ends with the launcher that showed it, however the
// launcher ends.
TEST_F(FailedDownload, TheBoxGoesWithItsLauncher)
{
    if (windowsLauncher())
        GTEST_SKIP() << "Windows shows the box in the launcher's own process";
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        auto launcher = start("box-goes-" + std::to_string(signal));
        const auto box = launcher->waitForBox("cURL error - downloadBinaryFile", runTimeout);
        ASSERT_TRUE(box) << launcher->log();
        ::kill(launcher->pid(), signal);
        const auto killed = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitForNoTopLevelWindow(box->title, 10s)) << "the box outlived its launcher";
        std::printf("box gone %lld ms after the launcher was ended\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - killed)
                                               .count()));
    }
}

// A forked copy of the test process that shows boxes as the launcher does
// (its log, standard error, in `log`) and runs `show`; it ends with the test
// process. Its id, or -1.
pid_t showingBoxesInACopy(const fs::path& log, const std::function<void()>& show)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
        ::_exit(3);
    platform::initVideo();
    platform::installWindowMessageBoxes();
    show();
    ::_exit(0);
}

// Linux: what a user can set in the environment shows no box; a box text
// has no size limit.
TEST_F(FailedDownload, OnlyTheLauncherHandsABoxToItsBoxProcess)
{
    if (windowsLauncher())
        GTEST_SKIP() << "Linux's box process";
    for (const char* name : {"ORVENDAL_MESSAGE_BOX_TITLE", "ORVENDAL_MESSAGE_BOX_TEXT", "ORVENDAL_MESSAGE_BOX_ICON"})
        ::setenv(name, "error", 1);
    auto launcher = start("box-variables");
    for (const char* name : {"ORVENDAL_MESSAGE_BOX_TITLE", "ORVENDAL_MESSAGE_BOX_TEXT", "ORVENDAL_MESSAGE_BOX_ICON"})
        ::unsetenv(name);
    EXPECT_FALSE(launcher->window().empty()) << launcher->log();
    const auto box = launcher->waitForBox("cURL error - downloadBinaryFile", runTimeout);
    ASSERT_TRUE(box) << launcher->log();
    EXPECT_TRUE(clickOkButton(*box, launcher->logFile()));
    launcher.reset();

    // A text four times the size an environment variable may have: the box
    // shows (taller than the screen, so it is ended with its process).
    const fs::path log = logs_.path() / "long-box.log";
    const pid_t child = showingBoxesInACopy(log, [] {
        std::string text = "Long box\n";
        while (text.size() < 512 * 1024)
            text += std::string(100, 'x') + "\n";
        platform::showMessageBox("Long box", text, platform::MessageBoxIcon::Error);
    });
    ASSERT_GE(child, 0);
    EXPECT_TRUE(waitForTopLevelWindow("Long box", 30s)) << readFile(log);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(waitForNoTopLevelWindow("Long box", 10s));
}

// A box process that shows no box says why, and its launcher logs that with
// the box process's exit code: here the display is gone for it (the process
// that asks for the box keeps its connection).
TEST_F(LauncherEndToEnd, BoxProcessThatCannotShowItsBoxSaysWhy)
{
    if (windowsLauncher())
        GTEST_SKIP() << "Linux's box process";
    const fs::path log = logs_.path() / "no-display-box.log";
    const pid_t child = showingBoxesInACopy(log, [] {
        // No such display: SDL's fall-back to its offscreen driver, where
        // a box shows to nobody, counts as failing too.
        ::setenv("DISPLAY", ":65000", 1);
        platform::showMessageBox("Unseen box", "text", platform::MessageBoxIcon::Error);
    });
    ASSERT_GE(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("The message box could not be shown: SDL_Init failed: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("; its process ended with exit code 1"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(platform::messageBoxAnsweredLine), std::string::npos) << logged;
}

// Linux: the box of a failed download shown the real way in a busy process,
// this one: a run whose eight transfers fail together while other threads
// format system error texts (as libcurl and OpenSSL do when connections
// fail), which holds the C library's locale lock now and then. A box shown
// from a forked copy of such a process hangs before it appears (the copy
// waits for a lock that no thread of it will release), and the run with it.
int updateInABusyProcess(const fs::path& program)
{
    platform::initVideo();
    platform::installWindowMessageBoxes();
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> formatted{0};
    std::vector<std::thread> busy;
    for (int i = 0; i < 8; ++i)
        busy.emplace_back([&] {
            while (!stop)
                formatted += std::string(std::strerror(ECONNREFUSED)).size();
        });

    PatcherEnvironment environment = PatcherEnvironment::forThisProcess();
    environment.programDirectory = widePath(program);
    environment.launcherPath = widePath(program / "Orvendal.exe");
    environment.fileUpdateConcurrency = 8;
    Patcher patcher(environment);
    std::atomic<bool> ended{false};
    std::thread answerer([&] {
        while (!ended) {
            if (patcher.reportPending) {
                patcher.reportContinue = true;
                patcher.reportPending = false;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    patcher.threadMain();
    ended = true;
    stop = true;
    answerer.join();
    for (std::thread& thread : busy)
        thread.join();
    return patcher.state == PatcherState::DownloadFailed ? 0 : 1;
}

TEST_F(FailedDownload, BoxOfEightFailuresInABusyProcessIsShownAndAnswered)
{
    if (windowsLauncher())
        GTEST_SKIP() << "Linux's box process; under Wine the launcher's own boxes are tested above";
    withMoreMissing(7);
    const fs::path log = logs_.path() / "busy-process.log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A group of its own, so that whatever it leaves behind can be ended with it.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(3);
        ::_exit(updateInABusyProcess(program_.path()));
    }
    ::setpgid(child, child);

    const auto box = waitForTopLevelWindow("cURL error - downloadBinaryFile", runTimeout);
    EXPECT_TRUE(box) << "no box appeared: the process that shows it hangs\n" << readFile(log);
    if (box) {
        EXPECT_TRUE(clickOkButton(*box, log)) << readFile(log);
    }

    int status = -1;
    const auto end = std::chrono::steady_clock::now() + runTimeout;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "the run did not end\n" << readFile(log);
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(-child, SIGKILL); // a hung copy of the process, if any
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << readFile(log);
    EXPECT_EQ(countIn(readFile(log), "cURL error - downloadBinaryFile (box not shown"), 7) << readFile(log);
}

TEST_F(FailedDownload, ContinueAnywaysEndsTheRunAndInstallCompletesItBeforePlay)
{
    auto launcher = startUntilReport("report-continue");
    const auto& at = launcher->layout;
    Image report = screenshotWhen(*launcher, "report-shown", [&](const Image& s) { return meanBrightness(s, at.content) < 40; });
    EXPECT_LT(meanBrightness(report, at.content), 40) << "the message screen is not shown";

    // The user turned to another window meanwhile (the window gets the focus
    // when it is shown, and with no window manager keeps it).
    if (!windowsLauncher())
        focusNoWindow();
    launcher->click(at.continueArrow);
    ASSERT_TRUE(launcher->waitForLog("Some files had download issues.", runTimeout)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Report answered: Continue anyways"), 1);
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    launcher->screenshot("report-continued");
    // The run's end asks for the user's attention until the window has the
    // focus. (Wine asks a window manager for it, and this display has none.)
    if (!windowsLauncher()) {
        EXPECT_TRUE(windowHintFlags(launcher->window()) & urgencyHint) << "the window did not flash";
        xTool({"xdotool", "windowfocus", "--sync", launcher->window()});
        for (int i = 0; i < 100 && (windowHintFlags(launcher->window()) & urgencyHint); ++i)
            std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(windowHintFlags(launcher->window()) & urgencyHint) << "the flash outlived the focus";
    }
    // The other files are in place; the missing one is not.
    EXPECT_TRUE(fs::exists(program_.path() / "data" / "maps" / "ashen_vale.map"));
    EXPECT_FALSE(fs::exists(program_.path() / missing));
    EXPECT_EQ(readFile(program_.path() / "Orvendal.ini"), "0");

    // A first install that did not complete offers Install, not Play: it
    // runs again (the server mended meanwhile), and then Play starts the game.
    EXPECT_EQ(launcher->logCount("Play says Install: the game is not installed"), 1) << launcher->log();
    fs::rename(stash_.path() / "copy.gz", tree_.copyOf(1, missing));
    launcher->click(at.play);
    ASSERT_TRUE(launcher->waitForLog("Install pressed: a run installs the game", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s, 2)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Play says Install: the game is not installed"), 1) << launcher->log();
    launcher->screenshot("report-continued-installed");
    expectGameInstalled();
    launcher->click(at.play);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    expectGameStartedOnce();
}

TEST_F(FailedDownload, KeyboardAnswersTheReportOnlyThroughItsButtons)
{
    auto launcher = startUntilReport("report-keyboard");
    const auto& at = launcher->layout;
    Image report = screenshotWhen(*launcher, "report-keyboard", [&](const Image& s) { return meanBrightness(s, at.content) < 40; });
    ASSERT_LT(meanBrightness(report, at.content), 40) << "the message screen is not shown";
    EXPECT_EQ(launcher->waitForTitle("Orvendal - Waiting for your answer"), "Orvendal - Waiting for your answer");

    launcher->key("Escape Return space");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(launcher->logCount("Report answered"), 0) << "Escape or Enter without a focus answered the report";
    Image still = launcher->screenshot("report-keyboard-escape");
    EXPECT_LT(meanBrightness(still, at.content), 40);

    // Shift+Tab comes round to the last answer, "Continue anyways".
    launcher->key("shift+Tab");
    Image focused = screenshotWhen(*launcher, "report-keyboard-focus", [&](const Image& s) {
        return differingShare(s, still, at.continueArrow) > 0.05;
    });
    EXPECT_GT(differingShare(focused, still, at.continueArrow), 0.05) << "no ring round Continue anyways";
    launcher->key("space");
    ASSERT_TRUE(launcher->waitForLog("Report answered: Continue anyways", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog("Some files had download issues.", runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    EXPECT_EQ(launcher->waitForTitle("Orvendal - The update failed"), "Orvendal - The update failed");
    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

TEST_F(FailedDownload, TryAgainRunsARepairThatCompletesTheInstall)
{
    auto launcher = startUntilReport("report-retry");
    const auto& at = launcher->layout;
    screenshotWhen(*launcher, "report-before-retry", [&](const Image& s) { return meanBrightness(s, at.content) < 40; });

    // The server is mended meanwhile.
    fs::rename(stash_.path() / "copy.gz", tree_.copyOf(1, missing));
    launcher->click(at.retry);
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Report answered: Try again"), 1);
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    launcher->screenshot("report-retried");
    expectGameInstalled();
    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// The text on the display's clipboard, read as any program pastes it.
std::string clipboardText()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return "(no display: " + std::string(SDL_GetError()) + ")";
    std::string text;
    if (char* pasted = SDL_GetClipboardText()) {
        text = pasted;
        SDL_free(pasted);
    }
    // The display goes with the test; no connection may outlive it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return text;
}

// The report names three files; the whole list goes to the clipboard. After
// the run the status row offers the step that helps: a repair, which
// completes the install once the server is mended.
TEST_F(FailedDownload, TheWholeListIsCopiedAndARepairIsOfferedAfterContinuing)
{
    auto launcher = startUntilReport("report-next-step");
    const auto& at = launcher->layout;
    screenshotWhen(*launcher, "report-copy", [&](const Image& s) { return meanBrightness(s, at.content) < 40; });
    launcher->click(at.copyList);
    ASSERT_TRUE(launcher->waitForLog("Report list copied to the clipboard: 1 file(s)", 10s)) << launcher->log();
    launcher->screenshot("report-copied");
    if (!windowsLauncher()) {
        const std::string pasted = clipboardText();
        EXPECT_TRUE(pasted.starts_with(missing + " (Error: ") && pasted.ends_with(")\n")) << pasted;
    }

    launcher->click(at.continueArrow);
    ASSERT_TRUE(launcher->waitForLog("Some files had download issues.", runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog("Next step offered: Repair installation", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    Image offered = launcher->screenshot("next-step-repair");

    fs::rename(stash_.path() / "copy.gz", tree_.copyOf(1, missing));
    launcher->click(at.nextStep);
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s, 2)) << launcher->log();
    expectGameInstalled();
    Image repaired = screenshotWhen(*launcher, "next-step-repaired", [&](const Image& s) {
        return differingShare(s, offered, at.nextStep) > 0.05;
    });
    EXPECT_GT(differingShare(repaired, offered, at.nextStep), 0.05) << "the next step stayed after a good run";
    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// A release with one large file on a slow server: the update takes long
// enough to be closed in the middle.
class SlowUpdate : public LauncherEndToEnd {
protected:
    const std::string large = "data/movies/intro.bik";
    const std::string largeContent = randomBytes(3000000, 9);

    void SetUp() override
    {
        LauncherEndToEnd::SetUp();
        writeGame(game_.path(), {{large, largeContent}});
        tree_.publish(game_.path(), 2);
        serve(200000);
    }

    // Serves the tree again, each response at most `bytesPerSecond` fast (0: unlimited).
    void serve(std::int64_t bytesPerSecond)
    {
        server_.reset();
        server_ = std::make_unique<NginxServer>(
            NginxServer::Options{.root = tree_.root(), .port = deploymentPort(), .bytesPerSecond = bytesPerSecond});
    }

    // Starts a launcher and waits until it updates files.
    std::unique_ptr<LauncherProcess> startUntilUpdating(const std::string& name)
    {
        auto launcher = start(name);
        EXPECT_FALSE(launcher->window().empty()) << launcher->log();
        std::string caption;
        for (int i = 0; i < 600 && !caption.starts_with("Orvendal - Updating files"); ++i) {
            std::this_thread::sleep_for(100ms);
            caption = launcher->title();
        }
        EXPECT_TRUE(caption.starts_with("Orvendal - Updating files")) << caption << "\n" << launcher->log();
        return launcher;
    }

    // The close question: asked, dark, its caption saying so.
    void expectCloseQuestion(LauncherProcess& launcher, const std::string& name)
    {
        ASSERT_TRUE(launcher.waitForLog("Close asked: Stop the update?", 10s)) << launcher.log();
        Image asked = screenshotWhen(launcher, name, [&](const Image& s) { return meanBrightness(s, launcher.layout.content) < 40; });
        EXPECT_LT(meanBrightness(asked, launcher.layout.content), 40) << "no question drawn";
        EXPECT_EQ(launcher.waitForTitle("Orvendal - Waiting for your answer"), "Orvendal - Waiting for your answer");
    }

    void expectLargeFileInstalled() { EXPECT_EQ(readFile(program_.path() / large), largeContent); }
};

TEST_F(SlowUpdate, CloseMidUpdateAsksAndKeepUpdatingLetsTheUpdateFinish)
{
    auto launcher = startUntilUpdating("close-keep-updating");
    launcher->click(launcher->layout.close);
    expectCloseQuestion(*launcher, "close-question");

    launcher->key("Escape");
    ASSERT_TRUE(launcher->waitForLog("Close answered: Keep updating", 10s)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    expectGameInstalled(2);
    expectLargeFileInstalled();
    launcher->screenshot("close-kept-updating");

    // Outside the update a close is at once.
    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    EXPECT_EQ(launcher->logCount("Close asked"), 1);
}

// The server goes away in the middle of the update and comes back: the
// launcher waits for it (the upper bar says so; the screenshot shows it),
// goes on where it stopped, and ends well without a box.
TEST_F(SlowUpdate, AServerThatGoesAwayAndComesBackIsWaitedForWithoutABox)
{
    auto launcher = startUntilUpdating("lost-connection");
    std::this_thread::sleep_for(2s);
    server_.reset();
    ASSERT_TRUE(launcher->waitForLog("Waiting for the connection, next try in", 30s)) << launcher->log();
    std::this_thread::sleep_for(2s);
    launcher->screenshot("lost-connection-waiting");
    serve(0);
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    ASSERT_TRUE(launcher->waitForLog(playEnabled, 10s)) << launcher->log();
    EXPECT_EQ(launcher->logCount("cURL error"), 0) << launcher->log();
    expectGameInstalled(2);
    expectLargeFileInstalled();
    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
}

// Stop ends the run mid-transfer and the window with it; nothing claims an
// install, and the next start completes it.
TEST_F(SlowUpdate, StopEndsTheRunAndTheWindowAndTheNextStartCompletesTheInstall)
{
    auto launcher = startUntilUpdating("close-stop");
    // Some of the large file is in.
    std::this_thread::sleep_for(2s);
    launcher->key("alt+F4");
    expectCloseQuestion(*launcher, "close-question-alt-f4");
    launcher->click(launcher->layout.stop);
    ASSERT_TRUE(launcher->waitForLog("Close answered: Stop", 10s)) << launcher->log();
    // A transfer ends within about a second of the stop; the rest is the run's end.
    EXPECT_EQ(launcher->waitForExit(20s), 0) << launcher->log();
    EXPECT_TRUE(launcher->waitForLog("Update stopped.", 0s)) << launcher->log();
    EXPECT_EQ(launcher->logCount(installed), 0);
    EXPECT_EQ(readFile(program_.path() / "Orvendal.ini"), "0");

    serve(0);
    auto next = startAndInstall("close-stop-next-start");
    expectGameInstalled(2);
    expectLargeFileInstalled();
    next->screenshot("close-stop-next-start");
    next->click(next->layout.close);
    EXPECT_EQ(next->waitForExit(10s), 0) << next->log();
}

// Windows: a normal user's launcher offers "Try again (launch in
// administrator mode)"; the shell's "runas" starts the launcher again,
// elevated, whose run completes the install, and the first one ends. (Linux:
// ElevatedRestart below, with a stand-in for the elevation program.)
TEST_F(FailedDownload, AdministratorModeStartsTheLauncherAgainElevated)
{
    if (!windowsLauncher())
        GTEST_SKIP() << "the Windows shell's \"runas\"";
    auto launcher = startUntilReport("report-elevated", LauncherUser::Normal);
    // The process that shows a window; 0 when the window has none (or is gone).
    const auto ownerOf = [](const std::string& window) {
        // "_NET_WM_PID(CARDINAL) = 1234"
        const std::string owner = xTool({"xprop", "-id", window, "_NET_WM_PID"});
        const auto at = owner.find("= ");
        return at == std::string::npos ? pid_t{0} : static_cast<pid_t>(std::stol(owner.substr(at + 2)));
    };
    const pid_t firstOwner = ownerOf(launcher->window());
    ASSERT_NE(firstOwner, 0);
    launcher->screenshot("report-normal-user");

    fs::rename(stash_.path() / "copy.gz", tree_.copyOf(1, missing));
    launcher->click(launcher->layout.retryElevated);
    ASSERT_TRUE(launcher->waitForLog("Elevated start accepted", 20s)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Report answered: Try again (launch in administrator mode)"), 1);
    EXPECT_EQ(launcher->waitForExit(20s), 0) << launcher->log();

    // The elevated launcher: a window of a process Wine started apart. Once
    // the first window is gone the display may give the new one its id.
    std::string second;
    pid_t elevated = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (second.empty() && std::chrono::steady_clock::now() < end) {
        for (const std::string& window : launcherWindows())
            if (const pid_t owner = ownerOf(window); owner != 0 && owner != firstOwner) {
                second = window;
                elevated = owner;
            }
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(second.empty()) << "no elevated launcher appeared";
    fs::path record = program_.path() / "Orvendal.ini";
    for (int i = 0; i < 1200 && !(fs::exists(program_.path() / missing) && readFile(record) == "1"); ++i)
        std::this_thread::sleep_for(100ms);
    expectGameInstalled();
    xTool({"import", "-silent", "-window", second, (screenshotDirectory() / "elevated-launcher.png").string()});

    // It is closed as any launcher is.
    const WindowLayout layout;
    xTool({"xdotool", "mousemove", "--window", second, std::to_string(layout.close.centreX()),
           std::to_string(layout.close.centreY()), "click", "1"});
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = ::kill(elevated, 0) != 0;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the elevated launcher did not end";
    if (!ended)
        ::kill(elevated, SIGKILL);
}

TEST_F(LauncherEndToEnd, UninstallRemovesOnlyWhatTheRecordNames)
{
    {
        auto launcher = startAndInstall("before-uninstall");
        launcher->click(launcher->layout.close);
        ASSERT_EQ(launcher->waitForExit(10s), 0);
    }
    writeFile(program_.path() / "data" / "maps" / "my_own.map", "mine");
    writeFile(program_.path() / "notes.txt", "mine too");

    auto uninstaller = start("uninstall", {"-uninstall"});
    EXPECT_EQ(uninstaller->waitForExit(20s), 0) << uninstaller->log();
    EXPECT_EQ(uninstaller->log().find("Window shown"), std::string::npos);

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(program_.path()))
        left.push_back(fs::relative(entry.path(), program_.path()).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Orvendal.exe", "data", "data/maps", "data/maps/my_own.map", "notes.txt"}));
}

// A display with a window manager (openbox), which is what makes a window
// minimised or restored on X: without one, asking for it changes nothing.
class WindowManaged : public LauncherEndToEnd {
protected:
    static void SetUpTestSuite()
    {
        LauncherEndToEnd::SetUpTestSuite();
        if (windowsLauncher())
            return; // the Windows suite's display is its Wine prefix's
        windowManager_ = new ChildProcess({"openbox", "--sm-disable"}, ChildProcess::Options{});
        for (int i = 0; i < 200; ++i) {
            if (xTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
                return;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "openbox did not take the display";
    }
    static void TearDownTestSuite()
    {
        delete windowManager_;
        windowManager_ = nullptr;
        LauncherEndToEnd::TearDownTestSuite();
    }

    // "Iconic", "Normal" or "Withdrawn", as the window manager says.
    static std::string windowState(const std::string& window)
    {
        // "WM_STATE(WM_STATE):\n\t\twindow state: Iconic\n..."
        const std::string text = xTool({"xprop", "-id", window, "WM_STATE"});
        const auto at = text.find("window state: ");
        if (at == std::string::npos)
            return "Withdrawn";
        const auto start = at + std::string("window state: ").size();
        return text.substr(start, text.find('\n', start) - start);
    }

    static bool waitForState(const std::string& window, const std::string& state)
    {
        for (int i = 0; i < 200; ++i) {
            if (windowState(window) == state)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    static ChildProcess* windowManager_;
};

ChildProcess* WindowManaged::windowManager_ = nullptr;

TEST_F(WindowManaged, MinimiseMinimisesAndASecondStartRestores)
{
    if (windowsLauncher())
        GTEST_SKIP() << "needs a window manager on the display";
    auto launcher = startAndInstall("minimise");
    const std::string window = launcher->window();
    ASSERT_TRUE(waitForState(window, "Normal")) << windowState(window);

    launcher->click(launcher->layout.minimize);
    EXPECT_TRUE(waitForState(window, "Iconic")) << "still " << windowState(window) << "\n" << launcher->log();
    EXPECT_TRUE(launcher->running());

    // A second start brings the minimised window back.
    auto second = start("minimise-second");
    EXPECT_EQ(second->waitForExit(20s), 0) << second->log();
    EXPECT_TRUE(waitForState(window, "Normal")) << "still " << windowState(window);

    launcher->click(launcher->layout.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
}

// "Try again (launch in administrator mode)" from a launcher window served
// in this process (so that the elevation program can be a stand-in): the
// stand-in runs the built launcher with nothing but the environment it was
// handed, as pkexec does, and that launcher must reach the display.
// Defined last: the window keeps this process's connection to the display.
class ElevatedRestart : public LauncherEndToEnd {
protected:
    // Serves the window on this thread as the main loop does, until `done`
    // holds; false when it does not within `timeout`.
    template <typename Predicate>
    bool serveUntil(Launcher& launcher, Predicate done, std::chrono::milliseconds timeout)
    {
        LauncherWindow& window = launcher.window();
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            launcher.tick();
            window.updateWindow();
            while (auto event = window.waitEvent(10)) {
                window.windowProc(*event);
                window.updateWindow();
            }
            if (done())
                return true;
        }
        return false;
    }
};

TEST_F(ElevatedRestart, TheElevatedLauncherOpensItsWindowOnTheUsersDisplay)
{
    TempDir elevation;
    const fs::path started = elevation.path() / "pid";
    const fs::path log = elevation.path() / "elevated.log";
    const fs::path pkexec = elevation.write(
        "pkexec", "#!/bin/sh\necho $$ > '" + started.string() + "'\nexec env -i \"$@\" 2> '" + log.string() + "'\n");
    fs::permissions(pkexec, fs::perms::owner_all);

    LauncherOptions options;
    options.patcherEnvironment.programDirectory = program_.wide();
    options.patcherEnvironment.launcherPath = launcher_.wstring();
    options.window.elevated = false;
    options.elevationProgram = pkexec.string();
    auto launcher = std::make_unique<Launcher>(std::move(options));
    // A report that the user's own rights could not get past.
    launcher->patcher().reportText.set(L"Following files could not be updated:\n\n"
                                       L"data/maps/ashen_vale.map (Error: failed to decompress)\n\n");
    launcher->patcher().reportPending = true;
    ASSERT_TRUE(serveUntil(*launcher, [&] { return launcher->window().inputView() == View::Report; }, 10s));

    const std::string id = launcherWindowOf(::getpid(), 10s);
    ASSERT_FALSE(id.empty());
    const Box retryElevated = WindowLayout{}.retryElevated;
    xTool({"xdotool", "mousemove", "--window", id, std::to_string(retryElevated.centreX()),
           std::to_string(retryElevated.centreY()), "click", "1"});
    ASSERT_TRUE(serveUntil(*launcher, [&] { return !launcher->window().running(); }, 20s))
        << "the elevated start was refused";
    launcher.reset();

    // The elevated launcher: the stand-in's process, become the launcher.
    const std::string pidText = readFile(started);
    ASSERT_FALSE(pidText.empty());
    const pid_t elevated = std::stoi(pidText);
    const std::string shown = launcherWindowOf(elevated, 20s);
    EXPECT_FALSE(shown.empty()) << "no window of the elevated launcher; its log:\n" << readFile(log);
    if (!shown.empty())
        xTool({"import", "-silent", "-window", shown, (screenshotDirectory() / "elevated-launcher.png").string()});
    ::kill(elevated, SIGTERM);
    ::waitpid(elevated, nullptr, 0);
}

} // namespace
} // namespace orvendal::test
