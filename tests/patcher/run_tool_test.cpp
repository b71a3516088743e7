// orvendal-run's own interface: usage, printed lines and exit status.

#include "update_server_fixture.h"

#include "support/child_process.h"
#include "support/test_certificates.h"

#include <filesystem>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

std::string tool()
{
    return buildTool("tools/run/orvendal-run").string();
}

TEST(RunTool, CommandLineErrorsExitWithOne)
{
    const std::string key = demoKey("first.pem").string();
    const struct {
        std::vector<std::string> words;
        int code;
        std::string says;
    } cases[] = {
        {{"--help"}, 0, "usage: orvendal-run"},
        {{}, 1, "--dir is missing"},
        {{"--dir", "/tmp"}, 1, "--server is missing"},
        {{"--dir", "/tmp", "--server", "https://localhost:1"}, 1, "--key is missing"},
        {{"--dir", "/tmp", "--server", "https://x", "--key", key, "--answer", "maybe"}, 1, "--answer must be"},
        {{"--dir", "/tmp", "--server", "https://x", "--key", key, "--bogus"}, 1, "unknown argument '--bogus'"},
        {{"--dir"}, 1, "--dir needs a value"},
        {{"--dir", "/tmp", "--server", "https://x", "--key", key, "--key", key, "--key", key}, 1, "more than twice"},
        {{"--dir", "/tmp", "--server", "https://x", "--key", "/nonexistent.pem"}, 1, "cannot read key file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{tool()};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        std::string output;
        EXPECT_EQ(runCommand(argv, &output), c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

class RunToolAgainstServer : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("a.dat", "a");
        game_.write("b.dat", "b");
        release(5, game_.path(), demoKey("second.key"));
        publishVersion(5, demoKey("second.key"));
    }

    int runTool(std::string* output)
    {
        return runCommand({tool(), "--dir", program_.path().string() + "/", "--server", baseUrl(), "--key",
                           demoKey("second.pem").string(), "--ca",
                           TestCertificates::get().demoCaCertificate().string()},
                          output);
    }
};

TEST_F(RunToolAgainstServer, PrintsEachCaptionOnceAndTheResult)
{
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(output, "Determining installed version...\n"
                      "Checking for updates...\n"
                      "Downloading latest patch info...\n"
                      "All files have been successfully updated!\n");
    EXPECT_EQ(program("b.dat"), "b");
}

// A directory named in Latin-1 (a byte that is no UTF-8): the run installs
// into it and nothing appears beside it under a similar name.
TEST_F(RunToolAgainstServer, InstallsIntoADirectoryWhoseNameIsNoUtf8)
{
    TempDir parent;
    const fs::path directory = parent.path() / "Sch\xE4tze";
    fs::create_directory(directory);
    std::string output;
    ASSERT_EQ(runCommand({tool(), "--dir", directory.string(), "--server", baseUrl(), "--key",
                          demoKey("second.pem").string(), "--ca", TestCertificates::get().demoCaCertificate().string()},
                         &output),
              0)
        << output;
    EXPECT_EQ(listTree(parent.path()), (std::vector<std::string>{"Sch\xE4tze", "Sch\xE4tze/Orvendal.ini",
                                                                 "Sch\xE4tze/a.dat", "Sch\xE4tze/b.dat",
                                                                 "Sch\xE4tze/unins.ini"}));
    EXPECT_EQ(readFile(directory / "a.dat"), "a");
    EXPECT_EQ(readFile(directory / "Orvendal.ini"), "5");
}

// The system lacks the build's code page at run time (its iconv modules are
// hidden in a mount namespace of the run's own): every published path would
// come out empty. The run fails, says why, and writes nothing.
TEST_F(RunToolAgainstServer, MissingCodePageFailsTheRunBeforeAnythingIsWritten)
{
    std::string modules;
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib64/gconv", "/usr/lib/gconv"})
        if (fs::exists(fs::path(candidate) / "gconv-modules") || fs::exists(fs::path(candidate) / "gconv-modules.cache"))
            modules = candidate;
    if (modules.empty() || runCommand({"unshare", "--mount", "true"}) != 0)
        GTEST_SKIP() << "cannot hide the iconv modules here";

    server_->clearRequests();
    std::string output;
    const int code = runCommand({"unshare", "--mount", "sh", "-c", "mount -t tmpfs none \"$0\" && exec \"$@\"", modules,
                                 tool(), "--dir", program_.path().string(), "--server", baseUrl(), "--key",
                                 demoKey("second.pem").string(), "--ca",
                                 TestCertificates::get().demoCaCertificate().string()},
                                &output);
    EXPECT_EQ(code, static_cast<int>(PatcherState::LocalFilesFailed)) << output;
    EXPECT_EQ(output, "The game was not updated and might not work properly:\\nThe text encoding " +
                          std::string(ansiCodePageName()) +
                          " in which the update server names its files is not available on this computer.\n");
    EXPECT_TRUE(listTree(program_.path()).empty());
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(RunToolAgainstServer, ExitsWithTheStateTheRunEndedIn)
{
    const fs::path patch = tree_.path() / "patch";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int code;
        std::string lastLine;
    };
    const Case cases[] = {
        {"no version document", [&] { fs::remove(patch / "latest.txt"); }, 8, "Could not connect to update server!"},
        {"no file list", [&] { fs::remove(patch / "5/checksums.txt"); }, 9,
         "The game was not updated and might not work properly:\\nLoading patch info failed!"},
        {"a copy missing", [&] { fs::remove(patch / "5/files/b.dat.gz"); }, 11,
         "The game was not updated and might not work properly:\\nSome files had download issues."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release(5, game_.path(), demoKey("second.key"));
        publishVersion(5, demoKey("second.key"));
        c.spoil();
        fs::remove(program_.path() / "Orvendal.ini");
        std::string output;
        EXPECT_EQ(runTool(&output), c.code) << output;
        EXPECT_NE(output.find(c.lastLine + "\n"), std::string::npos) << output;
    }
}

} // namespace
} // namespace orvendal::test
