// What the launcher itself does once a self-update has put the new launcher
// in place (the tools end there instead): it starts the new one, marked as
// started by its self-update, and ends; a start that fails puts the old one
// back. A successful update ends the process, so each run is made in a
// forked copy of the test process (Linux).

#include "update_server_fixture.h"

#include "patcher/self_update_mark.h"
#include "platform/process.h"
#include "support/test_certificates.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char marker103[] = "ORVENDAL-LAUNCHER-VERSION=103;";

// A program of this system that records its arguments and whether it was
// marked as started by a self-update.
std::string recordingLauncher()
{
    return readFile(buildTool("tests/patcher/start-recorder")) + marker103;
}

// A program of this system by its header (ELF, x86-64) that the system
// refuses to start: it has no program headers to load.
std::string unstartableLauncher()
{
    std::string header(64, '\0');
    const unsigned char ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), header.begin());
    header[16] = 2;  // ET_EXEC
    header[18] = 62; // EM_X86_64
    header[20] = 1;  // EV_CURRENT
    return header + std::string(4096, '\0') + marker103;
}

class LauncherRestart : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("readme.txt", "Read me\n");
        release(5, game_.path(), demoKey("first.key"));
        const fs::path launcher = program_.write("Orvendal.exe", "#!/bin/sh\necho old launcher\n");
        fs::permissions(launcher, fs::perms::owner_all);
    }

    void publishLauncher(const std::string& content)
    {
        const fs::path file = keys_.write("new_launcher.exe", content);
        publishVersion(5, demoKey("first.key"), {"--launcher", file.string(), "--launcher-version", "103"});
    }

    // One run in a forked copy of this process, as the launcher makes it:
    // the new launcher is started, not left to a tool. `startedBySelfUpdate`
    // is what the copy finds in its environment. The exit status of the
    // copy: 0 once the run has ended it, 100 + the state it ended in when the
    // run returned.
    int runInForkedProcess(bool startedBySelfUpdate)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (startedBySelfUpdate)
                ::setenv("ORVENDAL_STARTED_BY_SELF_UPDATE", "1", 1);
            PatcherEnvironment environment = this->environment();
            environment.startedBySelfUpdate = takeSelfUpdateMark();
            Patcher patcher(environment);
            patcher.run(baseUrl(), true);
            ::_exit(100 + static_cast<int>(patcher.state.load()));
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The started launcher runs detached: give it a moment to write its record.
    std::string startRecord() const
    {
        const fs::path record = program_.path() / "started-with.txt";
        for (int i = 0; i < 200 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(50ms);
        return readFile(record);
    }
};

TEST_F(LauncherRestart, TheNewLauncherStartsMarkedAndTheOldProcessEnds)
{
    publishLauncher(recordingLauncher());
    EXPECT_EQ(runInForkedProcess(false), 0);
    EXPECT_EQ(startRecord(), "-ignoreinstances\nmark=1\n");
    EXPECT_TRUE(program("Orvendal.exe") == recordingLauncher());
    // The run ended there: the game files are the new launcher's to update.
    EXPECT_TRUE(requestedUnder("/patch/5/").empty());
}

// A publishing mistake (a launcher older than the launcher_version published
// with it) costs one restart: the launcher that its self-update started goes
// on with the game files.
TEST_F(LauncherRestart, ALauncherStartedByItsSelfUpdateDoesNotUpdateAgain)
{
    publishLauncher(recordingLauncher());
    EXPECT_EQ(runInForkedProcess(true), 100 + static_cast<int>(PatcherState::Finished));
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 0);
    EXPECT_EQ(program("readme.txt"), "Read me\n");
    EXPECT_EQ(program("Orvendal.exe"), "#!/bin/sh\necho old launcher\n");
}

// A published launcher that verifies and is a program for this system by its
// header, but cannot be started: the old one goes back in place, with its
// mode, neither the new one nor a backup is left, and the run goes on with
// the game files.
TEST_F(LauncherRestart, ALauncherThatCannotStartIsRolledBack)
{
    publishLauncher(unstartableLauncher());
    EXPECT_EQ(runInForkedProcess(false), 100 + static_cast<int>(PatcherState::Finished));
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 1);
    const fs::path root = program_.path();
    EXPECT_EQ(program("Orvendal.exe"), "#!/bin/sh\necho old launcher\n");
    EXPECT_EQ(fs::status(root / "Orvendal.exe").permissions(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));
    EXPECT_FALSE(fs::exists(root / "latest_launcher.download"));
    EXPECT_EQ(program("readme.txt"), "Read me\n");
}

// The mark reaches the launcher a self-update starts, and nothing else: not
// the game the marked launcher starts, nor a launcher the game starts again.
TEST(SelfUpdateMark, ReachesOnlyTheLauncherTheUpdateStarts)
{
    TempDir dir;
    const fs::path recorder = dir.write("record.sh", "#!/bin/sh\necho \"${ORVENDAL_STARTED_BY_SELF_UPDATE:-none}\" "
                                                     ">\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
    fs::permissions(recorder, fs::perms::owner_all);
    auto markSeenBy = [&](const std::string& name) {
        const fs::path record = dir.path() / name;
        EXPECT_TRUE(platform::startDetached(recorder.string(), {record.string()}));
        for (int i = 0; i < 200 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(20ms);
        return readFile(record);
    };
    ::setenv("ORVENDAL_STARTED_BY_SELF_UPDATE", "1", 1);
    EXPECT_TRUE(takeSelfUpdateMark());
    EXPECT_EQ(markSeenBy("game"), "none\n");
    markStartsAsSelfUpdate(true);
    EXPECT_EQ(markSeenBy("new-launcher"), "1\n");
    markStartsAsSelfUpdate(false);
    EXPECT_EQ(markSeenBy("game-after-a-failed-update"), "none\n");
    ::unsetenv("ORVENDAL_STARTED_BY_SELF_UPDATE");
    EXPECT_FALSE(takeSelfUpdateMark());
}

} // namespace
} // namespace orvendal::test
