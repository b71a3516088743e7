// The launcher as a user meets it: the built executable in a program
// directory, a real nginx over TLS at the demo deployment's address, a real
// X display (Xvfb) and real pointer input.

#include "app/demo_release.h"
#include "app/display_session.h"
#include "app/instance_guard.h"
#include "settings/build_settings.h"
#include "settings/deployment.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The port of the deployment compiled into the launcher: the suffix ends in
// ":port" (each test build picks its own at configure time).
std::uint16_t deploymentPort()
{
    const std::string& suffix = Deployment::builtIn().updateDomainSuffix;
    std::size_t colon = suffix.rfind(':');
    return colon == std::string::npos ? 443 : static_cast<std::uint16_t>(std::stoi(suffix.substr(colon + 1)));
}

constexpr auto runTimeout = 60s;

// Answers a message box as a user would: its only button, OK, sits centred
// near its bottom edge. The box may take a moment before it listens.
bool clickOkButton(const TopLevelWindow& box)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(300ms);
        xTool({"xdotool", "mousemove", "--window", box.id, std::to_string(box.width / 2),
                    std::to_string(box.height - 25), "click", "1"});
        std::this_thread::sleep_for(200ms);
        if (!waitForTopLevelWindow(box.title, 0ms))
            return true;
    }
    return false;
}
const std::string installed = "All files have been successfully updated!";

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
        writeGame(game_.path(), demoGameFiles());
        tree_.publish(game_.path(), 1);
        tree_.publishNews(demoNews());
        // The deployment compiled into the launcher: https://patch1.localhost:<its port>.
        server_ = std::make_unique<NginxServer>(NginxServer::Options{.root = tree_.root(), .port = deploymentPort()});
        launcher_ = installLauncher(program_.path());
    }

    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    std::unique_ptr<LauncherProcess> start(const std::string& name, std::vector<std::string> arguments = {})
    {
        return std::make_unique<LauncherProcess>(launcher_, std::move(arguments), logs_.path() / (name + ".log"));
    }

    // Starts a launcher and waits for its first run to end with `result`.
    std::unique_ptr<LauncherProcess> startAndInstall(const std::string& name, const std::string& result = installed)
    {
        auto launcher = start(name);
        EXPECT_FALSE(launcher->window().empty()) << launcher->log();
        EXPECT_TRUE(launcher->waitForLog(result, runTimeout)) << launcher->log();
        // The tick that enables Play comes within a frame of the result.
        std::this_thread::sleep_for(300ms);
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

    void expectGameInstalled()
    {
        auto files = filesUnder(program_.path());
        for (const auto& [path, content] : demoGameFiles()) {
            ASSERT_TRUE(files.count(path)) << path;
            EXPECT_EQ(files[path], content) << path;
        }
        EXPECT_EQ(readFile(program_.path() / "Orvendal.ini"), "1");
    }

    void expectGameStartedOnce()
    {
        fs::path started = program_.path() / "velquin-started.log";
        for (int i = 0; i < 50 && !fs::exists(started); ++i)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(readFile(started), "Velquin started \n");
    }

    static XvfbDisplay* display_;
    TempDir runtime_;
    TempDir logs_;
    TempDir game_;
    ReleaseTree tree_;
    TempDir program_;
    fs::path launcher_;
    std::unique_ptr<NginxServer> server_;
};

XvfbDisplay* LauncherEndToEnd::display_ = nullptr;

TEST_F(LauncherEndToEnd, FreshInstallEnablesPlayWhichStartsTheGameAndEndsTheLauncher)
{
    auto launcher = start("fresh");
    ASSERT_FALSE(launcher->window().empty()) << launcher->log();
    launcher->screenshot("fresh-start");
    ASSERT_TRUE(launcher->waitForLog(installed, runTimeout)) << launcher->log();
    std::this_thread::sleep_for(300ms);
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

    // A news panel hands its web link to the desktop (whether one is
    // installed to open it or not), and the launcher stays.
    launcher->click(launcher->layout.newsPanel[0]);
    EXPECT_TRUE(launcher->waitForLog("https://example.com/velquin/news/patch-1", 10s)) << launcher->log();
    EXPECT_EQ(launcher->logCount("ignored"), 0);

    launcher->click(launcher->layout.play);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    expectGameStartedOnce();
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
    InstanceGuard starting(runtime_.path().string(), instanceMutexName);
    ASSERT_EQ(starting.lock(), InstanceLockResult::Acquired);

    auto second = start("no-answer");
    ASSERT_TRUE(second->waitForLog("Error!: Please close any previous instances of this program and try again.", 20s))
        << second->log();
    // The box is a real dialog on the display; answer it as a user would.
    auto box = waitForTopLevelWindow("Error!", 10s);
    ASSERT_TRUE(box) << "no error box appeared";
    std::this_thread::sleep_for(300ms);
    xTool({"import", "-silent", "-window", box->id, (screenshotDirectory() / "instance-error-box.png").string()});
    EXPECT_TRUE(clickOkButton(*box));
    EXPECT_EQ(second->waitForExit(10s), 0) << second->log();
    EXPECT_EQ(second->log().find("Window shown"), std::string::npos);
    EXPECT_TRUE(launcherWindows().empty());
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
    std::this_thread::sleep_for(300ms);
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

class FailedDownload : public LauncherEndToEnd {
protected:
    const std::string missing = "data/maps/frost_moor.map";

    void SetUp() override
    {
        LauncherEndToEnd::SetUp();
        fs::rename(tree_.copyOf(1, missing), stash_.path() / "copy.gz");
    }

    std::unique_ptr<LauncherProcess> startUntilReport(const std::string& name)
    {
        auto launcher = start(name);
        EXPECT_FALSE(launcher->window().empty()) << launcher->log();
        // The transfer's own error box comes first and holds the run until answered.
        auto box = waitForTopLevelWindow("cURL error - downloadBinaryFile", runTimeout);
        EXPECT_TRUE(box) << launcher->log();
        if (box) {
            std::this_thread::sleep_for(300ms);
            xTool({"import", "-silent", "-window", box->id, (screenshotDirectory() / (name + "-error-box.png")).string()});
            EXPECT_TRUE(clickOkButton(*box));
        }
        EXPECT_TRUE(launcher->waitForLog("Report shown: Following files could not be updated:", runTimeout))
            << launcher->log();
        EXPECT_NE(launcher->log().find(missing + " (Error: "), std::string::npos) << launcher->log();
        return launcher;
    }

    TempDir stash_;
};

TEST_F(FailedDownload, ContinueAnywaysEndsTheRunAndPlayStillStartsTheGame)
{
    auto launcher = startUntilReport("report-continue");
    const auto& at = launcher->layout;
    Image report = screenshotWhen(*launcher, "report-shown", [&](const Image& s) { return meanBrightness(s, at.content) < 40; });
    EXPECT_LT(meanBrightness(report, at.content), 40) << "the message screen is not shown";

    launcher->click(at.continueArrow);
    ASSERT_TRUE(launcher->waitForLog("Some files had download issues.", runTimeout)) << launcher->log();
    EXPECT_EQ(launcher->logCount("Report answered: Continue anyways"), 1);
    std::this_thread::sleep_for(300ms);
    launcher->screenshot("report-continued");
    // The other files are in place; the missing one is not.
    EXPECT_TRUE(fs::exists(program_.path() / "data" / "maps" / "ashen_vale.map"));
    EXPECT_FALSE(fs::exists(program_.path() / missing));
    EXPECT_EQ(readFile(program_.path() / "Orvendal.ini"), "0");

    // Play after a failed run starts the game all the same.
    launcher->click(at.play);
    EXPECT_EQ(launcher->waitForExit(10s), 0) << launcher->log();
    expectGameStartedOnce();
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
    std::this_thread::sleep_for(300ms);
    launcher->screenshot("report-retried");
    expectGameInstalled();
    launcher->click(at.close);
    EXPECT_EQ(launcher->waitForExit(10s), 0);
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

} // namespace
} // namespace orvendal::test
