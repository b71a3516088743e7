// An update reaches the disk before the version that vouches for it is
// recorded, and a disk that fails to take it is no installed version: runs
// of orvendal-run traced by strace (the calls in their order), and with
// strace's fault injection failing the flush. Linux only: strace reaches
// into Linux processes, not into Wine's; Windows flushes each file as it is
// finished, and a flush that fails there fails its file.

#include "update_server_fixture.h"

#include "support/child_process.h"
#include "support/strace_kill.h"
#include "support/test_certificates.h"
#include "transfer/unpack_on_arrival.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// One traced call: its name and its arguments as strace shows them, file
// descriptors with the path they are open on (strace -y).
struct TracedCall {
    std::string name;
    std::string arguments;
};

// The calls of a trace in the order they began, whatever thread made them.
std::vector<TracedCall> tracedCalls(const std::string& trace)
{
    // "PID name(arguments) = result", or "PID name(arguments <unfinished ...>"
    // when another thread's call came between; the "<... name resumed>" line
    // that ends it begins no call.
    static const std::regex call(R"(^\d+ +(\w+)\((.*?)(\) += .*| <unfinished \.\.\.>)$)");
    std::vector<TracedCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, call))
            calls.push_back({match[1], match[2]});
    }
    return calls;
}

bool isRename(const TracedCall& call)
{
    return call.name == "rename" || call.name == "renameat" || call.name == "renameat2";
}

class DiskFlush : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("readme.txt", "Read me\n");
        game_.write("data/a.dat", patternBytes(50000, 3));
        // Unpacked while it arrives, and put on the disk every 8 MiB meanwhile;
        // alone in a directory the install does not have yet.
        game_.write("video/large.dat", randomBytes(static_cast<std::size_t>(smallestBodyUnpackedOnArrival) + 65536, 5));
        release(5, game_.path(), demoKey("first.key"));
        publishVersion(5, demoKey("first.key"));
    }

    // orvendal-run under strace with `options`; its exit code.
    int runTraced(const std::vector<std::string>& options, std::string* output, bool repair = false,
                  const fs::path& launcher = {}) const
    {
        std::vector<std::string> command = straceWith(options);
        for (const std::string& word :
             {RunTool::get().program().string(), std::string("--dir"), program_.path().string(), std::string("--server"),
              baseUrl(), std::string("--key"), demoKey("first.pem").string(), std::string("--ca"),
              TestCertificates::get().demoCaCertificate().string()})
            command.push_back(word);
        if (repair)
            command.push_back("--repair");
        if (!launcher.empty())
            command.insert(command.end(), {"--launcher", launcher.string()});
        return runCommand(command, output);
    }

    // The published file `name`, byte for byte.
    bool installed(const std::string& name) const { return program(name) == readFile(game_.path() / name); }
};

// The order that makes a recorded version true after a power cut: each game
// file renamed into place, then one syncfs of the file system, then the
// settings file written, flushed (fsync) and renamed over the old one. Files
// put on the disk one by one on the way (the large copy unpacked while it
// arrives, the settings file and the install record) are flushed with fsync
// before their rename.
TEST_F(DiskFlush, TheUpdateIsOnTheDiskBeforeTheVersionIsRecorded)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only";
    const fs::path trace = keys_.path() / "trace";
    std::string output;
    ASSERT_EQ(runTraced({"-y", "-o", trace.string(), "-e", "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2"},
                        &output),
              0)
        << output;
    for (const char* name : {"readme.txt", "data/a.dat", "video/large.dat"}) {
        EXPECT_TRUE(installed(name)) << name;
    }
    EXPECT_EQ(program("Orvendal.ini"), "5");

    const std::vector<TracedCall> calls = tracedCalls(readFile(trace));
    ASSERT_FALSE(calls.empty()) << readFile(trace);
    const std::string root = program_.path().string() + "/";
    // Where the call that renames `name`'s staging file into place comes; the last such.
    auto renamed = [&](const std::string& name) -> std::optional<std::size_t> {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (isRename(calls[i]) && calls[i].arguments.find("\"" + root + name + ".orvendal-new\"") != std::string::npos)
                at = i;
        return at;
    };
    // Whether `name`'s staging file was flushed with fsync between `from` and `to`.
    auto flushed = [&](const std::string& name, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if ((calls[i].name == "fsync" || calls[i].name == "fdatasync") &&
                calls[i].arguments.find("<" + root + name + ".orvendal-new>") != std::string::npos)
                return true;
        return false;
    };

    const std::optional<std::size_t> settings = renamed("Orvendal.ini");
    ASSERT_TRUE(settings) << "the settings file was never renamed into place";
    std::optional<std::size_t> sync;
    for (std::size_t i = 0; i < *settings; ++i)
        if (calls[i].name == "syncfs")
            sync = i;
    ASSERT_TRUE(sync) << "no syncfs before the version was recorded";
    for (const char* name : {"readme.txt", "data/a.dat", "video/large.dat"}) {
        const std::optional<std::size_t> at = renamed(name);
        ASSERT_TRUE(at) << name;
        EXPECT_LT(*at, *sync) << name << " was renamed into place after the syncfs";
    }
    EXPECT_TRUE(flushed("Orvendal.ini", *sync, *settings)) << "the settings file was renamed unflushed";
    EXPECT_TRUE(flushed("video/large.dat", 0, *renamed("video/large.dat")))
        << "the copy unpacked while it arrived was never flushed";
    const std::optional<std::size_t> record = renamed("unins.ini");
    ASSERT_TRUE(record);
    EXPECT_TRUE(flushed("unins.ini", 0, *record)) << "the install record was renamed unflushed";
}

// The launcher's own download is on the disk before it takes the launcher's
// name: a power cut after the rename leaves a whole launcher, never an empty
// file where it was.
TEST_F(DiskFlush, TheNewLauncherIsOnTheDiskBeforeItTakesTheLaunchersName)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only";
    // Launchers for this system: a program of it, with the version marker.
    const std::string program = readFile("/bin/true");
    ASSERT_FALSE(program.empty());
    const fs::path published = keys_.write("new_launcher.exe", program + "ORVENDAL-LAUNCHER-VERSION=103;");
    publishVersion(5, demoKey("first.key"), {"--launcher", published.string(), "--launcher-version", "103"});
    const fs::path launcher = program_.write("Orvendal.exe", program + "ORVENDAL-LAUNCHER-VERSION=102;");
    fs::permissions(launcher, fs::perms::owner_all);

    const fs::path trace = keys_.path() / "trace";
    std::string output;
    ASSERT_EQ(runTraced({"-y", "-o", trace.string(), "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"}, &output,
                        false, launcher),
              3)
        << output;
    EXPECT_TRUE(readFile(launcher) == readFile(published));
    const std::vector<TracedCall> calls = tracedCalls(readFile(trace));
    const std::string download = (program_.path() / "latest_launcher.download").string();
    const auto swap = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& call) {
        return isRename(call) && call.arguments.find("\"" + download + "\", ") != std::string::npos;
    });
    ASSERT_NE(swap, calls.end()) << readFile(trace);
    EXPECT_TRUE(std::any_of(calls.begin(), swap, [&](const TracedCall& call) {
        return call.name == "fsync" && call.arguments.find("<" + download + ">") != std::string::npos;
    })) << "the new launcher took the launcher's name unflushed";
}

// A disk that reports an error when the update is put on it (syncfs fails
// with EIO): the files are in place, but the version is not recorded and the
// run ends as a local failure; the next run, on a disk that works again,
// finds the files current and records it.
TEST_F(DiskFlush, AFlushThatFailsRecordsNoVersion)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only";
    const std::string notOnDisk = "The game was not updated and might not work properly:\\n"
                                  "The game's files could not be written to the disk.\n";
    const struct {
        const char* name;
        bool repair; // on a complete install: nothing to update
    } cases[] = {{"an update", false}, {"a repair that finds every file current", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(runTraced({"-o", "/dev/null", "-e", "trace=syncfs", "-e", "inject=syncfs:error=EIO"}, &output,
                            c.repair),
                  12)
            << output;
        EXPECT_NE(output.find("\n" + notOnDisk), std::string::npos) << output;
        EXPECT_NE(output.find("The files could not be put on the disk (Input/output error): version 5 is not recorded"),
                  std::string::npos)
            << output;
        EXPECT_TRUE(installed("video/large.dat"));
        EXPECT_EQ(program("Orvendal.ini"), "0");

        EXPECT_EQ(RunTool::get().run({"--dir", program_.path().string(), "--server", baseUrl(), "--key",
                                      demoKey("first.pem").string(), "--ca",
                                      TestCertificates::get().demoCaCertificate().string()},
                                     &output),
                  0)
            << output;
        EXPECT_NE(output.find("\nAll files have been checked and are up to date!\n"), std::string::npos) << output;
        EXPECT_EQ(program("Orvendal.ini"), "5");
    }
}

} // namespace
} // namespace orvendal::test
