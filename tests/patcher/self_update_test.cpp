// The launcher replacing itself, through orvendal-run: a successful update
// ends the process it runs in, so it is never tried inside the test process.
// On Linux the launcher is a script beside the tool; on Windows (the Windows
// test suite runs these tests against orvendal-run.exe under Wine) it is the
// running executable itself, a copy of orvendal-run.exe named Orvendal.exe.
// The new launcher is a program of the tool's system that records how it was
// started (start-recorder), with the version marker the publisher reads from
// a launcher.

#include "update_server_fixture.h"

#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/strace_kill.h"
#include "support/test_certificates.h"
#include "support/wine.h"
#include "transfer/digests.h"
#include "transfer/http_transfer.h"
#include "platform/text_encoding.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// A program for the other system than the tool's: on Windows the Linux
// build's start-recorder; on Linux what tells a Windows program, the MZ stub
// and the PE file header of an AMD64 executable image.
std::string otherSystemsProgram()
{
    if (RunTool::get().forWindows())
        return readFile(buildTool("tests/patcher/start-recorder"));
    std::string image(0x40, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image += std::string("PE\0\0\x64\x86", 6) + std::string(16, '\0') + std::string("\x22\0", 2);
    return image + std::string(4096, '\0');
}

class SelfUpdate : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        const RunTool& tool = RunTool::get();
        if (tool.forWindows()) {
            const char* recorder = std::getenv("ORVENDAL_START_RECORDER");
            ASSERT_TRUE(recorder && *recorder) << "ORVENDAL_START_RECORDER names the Windows start recorder";
            oldLauncher_ = readFile(tool.program());
            newLauncher_ = readFile(recorder);
        } else {
            oldLauncher_ = "#!/bin/sh\necho old launcher\n";
            newLauncher_ = readFile(buildTool("tests/patcher/start-recorder"));
        }
        ASSERT_FALSE(newLauncher_.empty());
        game_.write("readme.txt", "Read me\n");
        release(5, game_.path(), demoKey("first.key"));
        const fs::path launcher = program_.write("Orvendal.exe", oldLauncher_);
        if (!tool.forWindows())
            fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    // The new launcher built as `launcherVersion`: its bytes with the marker
    // after the program's image.
    fs::path newLauncherFile(int launcherVersion)
    {
        publishedLauncher_ = newLauncher_ + marker(launcherVersion);
        return keys_.write("new_launcher_" + std::to_string(launcherVersion) + ".exe", publishedLauncher_);
    }

    static std::string marker(int launcherVersion)
    {
        return "ORVENDAL-LAUNCHER-VERSION=" + std::to_string(launcherVersion) + ";";
    }

    // Publishes `launcher` as version `launcherVersion` of the launcher the
    // way another tool would, whatever system it is for: the file, and a
    // version document naming its checksum and size, signed.
    std::string publishLauncherByHand(const std::string& launcher, int launcherVersion)
    {
        const fs::path patch = tree_.path() / "patch";
        writeFile(patch / "latest_launcher.exe", launcher);
        const std::string digest = fileSha256Hex(platform::fromUtf8((patch / "latest_launcher.exe").string()));
        writeFile(patch / "latest.txt", "game_version=5\nlauncher_version=" + std::to_string(launcherVersion) +
                                            "\nlauncher_checksum=" + digest + "\nlauncher_size=" +
                                            std::to_string(launcher.size()) + "\nupdate_servers=1\n");
        sign(patch / "latest.txt", patch / "latest.sig", demoKey("first.key"));
        return digest;
    }

    void publishLauncher(int launcherVersion, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> words{"--launcher", newLauncherFile(launcherVersion).string(),
                                       "--launcher-version", std::to_string(launcherVersion)};
        words.insert(words.end(), extra.begin(), extra.end());
        publishVersion(5, demoKey("first.key"), words);
    }

    // On Windows the launcher runs itself, and the launcher it replaces is
    // the one running (its own path, the default).
    int runTool(std::string* output, const std::vector<std::string>& extra = {})
    {
        const RunTool& tool = RunTool::get();
        const fs::path launcher = program_.path() / "Orvendal.exe";
        std::vector<std::string> words{"--dir", tool.path(program_.path()), "--server", baseUrl(), "--key",
                                       tool.path(demoKey("first.pem")), "--ca",
                                       tool.path(TestCertificates::get().demoCaCertificate())};
        words.insert(words.end(), extra.begin(), extra.end());
        if (tool.forWindows())
            return tool.run(words, output, launcher);
        words.insert(words.end(), {"--launcher", launcher.string()});
        return tool.run(words, output);
    }

    // The mode of the launcher file (Linux keeps whether it may run there).
    void expectLauncherMode(const fs::path& launcher)
    {
        if (RunTool::get().forWindows())
            return;
        struct stat st {};
        ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u); // the mode of the launcher it replaced
    }

    std::string oldLauncher_;
    std::string newLauncher_;
    std::string publishedLauncher_; // newLauncher_ with its marker, as last published
};

// The tool replaces the launcher file and ends there, with its own exit
// status: a launcher it started would open a window wherever scripts run.
TEST_F(SelfUpdate, NewerLauncherReplacesTheOldOneWhichTheToolDoesNotStart)
{
    publishLauncher(103);
    std::string output;
    EXPECT_EQ(runTool(&output), 3) << output;
    EXPECT_NE(output.find("The launcher has been replaced; start it to go on.\n"), std::string::npos) << output;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(program_.path() / "started-with.txt"));

    const fs::path root = program_.path();
    EXPECT_TRUE(readFile(root / "Orvendal.exe") == publishedLauncher_);
    expectLauncherMode(root / "Orvendal.exe");
    EXPECT_TRUE(readFile(root / "old_launcher.bak") == oldLauncher_);
    EXPECT_FALSE(fs::exists(root / "latest_launcher.download"));
    EXPECT_NE(output.find("Checking for updates...\n"), std::string::npos) << output;
    // The process ended during the update: the game files were not looked at.
    EXPECT_TRUE(requestedUnder("/patch/5/").empty());

    // The next start clears the backup away.
    Patcher next(environment());
    EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));
}

// A self-update that died after the old launcher stepped aside and before
// the new one took its name (Windows renames the running launcher away)
// leaves only the backup: the next start puts it back, and a backup beside
// a launcher is only cleared away.
TEST_F(SelfUpdate, AStartPutsTheBackupBackWhenTheLauncherIsMissing)
{
    const fs::path root = program_.path();
    fs::rename(root / "Orvendal.exe", root / "old_launcher.bak");
    { Patcher next(environment()); }
    EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
    expectLauncherMode(root / "Orvendal.exe");
    EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));

    program_.write("old_launcher.bak", "an older launcher");
    { Patcher next(environment()); }
    EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
    EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));
}

// A self-update killed at each of its renames, links, removals, flushes and
// mode changes (strace's fault injection): at every one of those moments the
// launcher's path holds a whole launcher, old or new, that may run, and the
// next start goes on from there.
TEST_F(SelfUpdate, KilledAtAnyStepItLeavesALauncherToStart)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only; the Windows swap's recovery is tested by "
                        "AStartPutsTheBackupBackWhenTheLauncherIsMissing";
    // As large as a real launcher: its download keeps a resume record, whose
    // removal is one of the steps.
    newLauncher_ += "# " + std::string(static_cast<std::size_t>(smallestKeptBody), '.') + "\n";
    publishLauncher(103);
    const fs::path root = program_.path();
    const fs::path launcher = root / "Orvendal.exe";
    const std::string calls =
        "rename,renameat,renameat2,link,linkat,unlink,unlinkat,chmod,fchmod,fchmodat,fsync,fdatasync,syncfs";
    int moments = 0;
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE("moment " + std::to_string(n));
        std::vector<std::string> command = straceKillingAtCall(calls, n);
        command.insert(command.end(), {RunTool::get().program().string(), "--dir", root.string(), "--server",
                                       baseUrl(), "--key", demoKey("first.pem").string(), "--ca",
                                       TestCertificates::get().demoCaCertificate().string(), "--launcher",
                                       launcher.string()});
        std::string output;
        const int code = runCommand(command, &output);
        if (code != 128 + SIGKILL) {
            EXPECT_EQ(code, 3) << output; // replaced, as without a kill
            break;
        }
        ++moments;
        const std::string now = readFile(launcher);
        EXPECT_TRUE(now == oldLauncher_ || now == publishedLauncher_) << now.size() << " bytes at the launcher's path";
        expectLauncherMode(launcher);
        // The next start clears what the update left; the launcher stays.
        Patcher next(environment());
        EXPECT_TRUE(readFile(launcher) == now);
        EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));
        if (HasFailure())
            return;
        // The old launcher again, for the next moment.
        writeFile(launcher, oldLauncher_);
        fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        fs::remove(root / "latest_launcher.download");
        fs::remove(root / "latest_launcher.download.orvendal-resume");
    }
    EXPECT_GT(moments, 2);
}

TEST_F(SelfUpdate, OldLauncherStaysWhenTheUpdateCannotBeCompleted)
{
    const std::string digest = fileSha256Hex(platform::fromUtf8(newLauncherFile(103).string()));
    std::string upperDigest = digest;
    for (char& c : upperDigest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        const char* name;
        int launcherVersion;
        std::vector<std::string> extra;
        bool backupDirectory;
        int downloads;
    };
    const Case cases[] = {
        {"not newer than this launcher", 102, {}, false, 0},
        {"checksum in upper case", 103, {"--launcher-checksum", upperDigest}, false, 1},
        {"checksum of something else", 103, {"--launcher-checksum", std::string(64, '0')}, false, 1},
        {"backup cannot be created", 103, {}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = program_.path();
        publishLauncher(c.launcherVersion, c.extra);
        if (c.backupDirectory)
            fs::create_directory(root / "old_launcher.bak");
        fs::remove(root / "Orvendal.ini");
        server_->clearRequests();

        std::string output;
        // The run carries on with the game files under the old launcher.
        EXPECT_EQ(runTool(&output), 0) << output;
        EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
        EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), c.downloads);
        EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
        EXPECT_FALSE(fs::exists(root / "latest_launcher.download"));
        EXPECT_EQ(fs::is_directory(root / "old_launcher.bak"), c.backupDirectory);
        EXPECT_EQ(fs::exists(root / "old_launcher.bak"), c.backupDirectory);
        EXPECT_FALSE(fs::exists(root / "started-with.txt"));
        fs::remove(root / "old_launcher.bak");
        fs::remove(root / "readme.txt");
    }
}


// However the download fails, nothing of it stays in the program directory,
// not even a download left over from an earlier attempt, and the run goes on
// with the old launcher.
TEST_F(SelfUpdate, FailedDownloadLeavesNoDownloadBehind)
{
    FaultServer faults;
    const std::string launcherPath = "/patch/latest_launcher.exe";
    struct Case {
        const char* name;
        std::vector<std::string> extra;           // publishing options
        std::vector<ProxiedPath> proxied;         // the launcher from the fault server
        bool removeLauncher;
        std::string says;                         // in the box
    };
    const Case cases[] = {
        {"launcher missing on the server", {}, {}, true, "HTTP: 404"},
        {"longer than the published size", {"--launcher-size", "10"}, {}, false,
         "The response is larger than the 10 bytes expected"},
        {"a body without end", {"--launcher-size", "100000"}, {{launcherPath, faults.url("/endless")}}, false,
         "The response is larger than the 100000 bytes expected"},
        // The detail names the library that failed: WinHTTP on Windows.
        {"connection dropped mid-body", {}, {{launcherPath, faults.url("/close-mid-body?bytes=20")}}, false,
         RunTool::get().forWindows() ? "WinHTTP: " : "cURL: "},
    };
    const fs::path root = program_.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveWith(c.proxied);
        publishLauncher(103, c.extra);
        if (c.removeLauncher)
            fs::remove(tree_.path() / "patch/latest_launcher.exe");
        program_.write("latest_launcher.download", "left over from an earlier attempt");
        fs::remove(root / "Orvendal.ini");

        std::string output;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runTool(&output), 0) << output;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_NE(output.find("cURL error - downloadBinaryFile: "), std::string::npos) << output;
        EXPECT_NE(output.find("  URL: " + baseUrl() + launcherPath), std::string::npos) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
        EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
        EXPECT_FALSE(fs::exists(root / "latest_launcher.download"));
        EXPECT_FALSE(fs::exists(root / "old_launcher.bak"));
        EXPECT_FALSE(fs::exists(root / "started-with.txt"));
        fs::remove(root / "readme.txt");
    }
}

// The tests run as root, like the launcher's retry as administrator: the
// download must not be written through a link that leads elsewhere.
TEST_F(SelfUpdate, ElevatedDownloadIsNotWrittenThroughALinkLeadingOutside)
{
    publishLauncher(103);
    TempDir outside;
    const fs::path target = outside.write("system-file", "keep");
    fs::create_symlink(target, program_.path() / "latest_launcher.download");

    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 0);
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_TRUE(readFile(program_.path() / "Orvendal.exe") == oldLauncher_);
}

// A launcher published for the other system (a studio's slip; its checksum
// is right) is refused before anything is swapped, the log says why, and
// later starts do not fetch it again while it is the one published; the game
// update goes on. Another launcher published is fetched again.
TEST_F(SelfUpdate, ALauncherForAnotherSystemIsRefusedAndNotFetchedAgain)
{
    const bool windows = RunTool::get().forWindows();
    const std::string refused = publishLauncherByHand(otherSystemsProgram() + marker(103), 103);
    const fs::path root = program_.path();
    const std::string says = "Launcher not updated: the published launcher (SHA-256 " + refused + ") is a program for " +
                             (windows ? "linux, not a program for windows" : "windows, not a program for linux") +
                             "; it is not fetched again until another launcher is published";

    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find(says), std::string::npos) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 1);
    EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
    EXPECT_EQ(program("readme.txt"), "Read me\n");
    EXPECT_EQ(program("refused_launcher.txt"), refused);
    for (const char* left : {"latest_launcher.download", "latest_launcher.download.orvendal-resume", "old_launcher.bak"})
        EXPECT_FALSE(fs::exists(root / left)) << left;

    // The next start does not ask for it again, nor does a repair.
    for (const char* mode : {"", "--repair"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(runTool(&output, *mode ? std::vector<std::string>{mode} : std::vector<std::string>{}), 0) << output;
        EXPECT_NE(output.find("was refused in an earlier start as no program for this system (SHA-256 " + refused +
                              "): not fetched again until another launcher is published"),
                  std::string::npos)
            << output;
        EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 1);
        EXPECT_TRUE(readFile(root / "Orvendal.exe") == oldLauncher_);
    }

    // The studio publishes the right launcher: it is fetched and put in place.
    publishLauncherByHand(newLauncher_ + marker(104), 104);
    EXPECT_EQ(runTool(&output), 3) << output;
    EXPECT_EQ(server_->requestCount("/patch/latest_launcher.exe"), 2);
    EXPECT_TRUE(readFile(root / "Orvendal.exe") == newLauncher_ + marker(104));
    EXPECT_FALSE(fs::exists(root / "refused_launcher.txt"));
}

// A self-update whose download keeps being cut off keeps what arrived, with
// its resume record, for the next start to continue. An uninstall before
// that start takes both along with every other file of the launcher's own:
// only the launcher stays, which the uninstallers remove themselves.
TEST_F(SelfUpdate, WhatAnInterruptedUpdateKeptGoesWithTheUninstall)
{
    const RunTool& tool = RunTool::get();
    const char* windowsLauncher = std::getenv("ORVENDAL_WINDOWS_LAUNCHER");
    if (tool.forWindows() && !(windowsLauncher && *windowsLauncher))
        GTEST_SKIP() << "ORVENDAL_WINDOWS_LAUNCHER names no Windows launcher";
    // As large as a real launcher, whose download keeps a record.
    newLauncher_ += std::string(static_cast<std::size_t>(smallestKeptBody), '.');
    publishLauncher(103);
    FaultServer faults;
    const fs::path published = tree_.path() / "patch/latest_launcher.exe";
    serveWith({{"/patch/latest_launcher.exe",
                faults.url("/resumable?key=launcher&cut=65536&cuts=99&file=" + published.string())}});
    const fs::path root = program_.path();

    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("Launcher not updated: the download failed; what arrived is kept for the next start to "
                          "continue"),
              std::string::npos)
        << output;
    EXPECT_GT(fs::file_size(root / "latest_launcher.download"), 0u);
    EXPECT_TRUE(fs::exists(root / "latest_launcher.download.orvendal-resume"));

    // The player uninstalls: the uninstaller runs the launcher's -uninstall.
    const fs::path launcher = root / "Orvendal.exe";
    fs::copy_file(tool.forWindows() ? fs::path(windowsLauncher) : buildTool("src/app/orvendal"), launcher,
                  fs::copy_options::overwrite_existing);
    const std::vector<std::string> command =
        tool.forWindows() ? wineCommand(launcher, {"-uninstall"}) : std::vector<std::string>{launcher.string(), "-uninstall"};
    EXPECT_EQ(runCommand(command, &output), 0) << output;
    EXPECT_EQ(listTree(root), std::vector<std::string>{"Orvendal.exe"});
}

} // namespace
} // namespace orvendal::test
