// The log file a player can send: this run and the one before, size-capped.
// startLogFile works once per process, so each case runs in a forked child.

#include "platform/file_system.h"
#include "platform/log.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

int inChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream buffers the child inherited from the test program,
    // which would otherwise run or be written twice.
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no exit code can equal, so a crash never looks
    // like a result.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text of each line after its time stamp ("2026-12-15 07:09:30.123 ").
std::vector<std::string> messages(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The stamp is 24 characters with its trailing space. A shorter line makes substr throw, which
    // fails the test, and text after the last line end is left out.
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start).substr(24));
    return lines;
}

TEST(LogFile, KeepsThisRunAndTheOneBeforeItFromTheRunsFirstLine)
{
    test::TempDir dir;
    const fs::path current = dir.path() / "Orvendal.log";
    const fs::path previous = dir.path() / "Orvendal.previous.log";
    dir.write("Orvendal.previous.log", "the run before the one before\n");
    // The first line is logged before the log file is started, so finding it in the file shows
    // that earlier lines are carried over.
    auto run = [&](const std::string& name) {
        return inChild([&] {
            platform::logLine(name + " started");
            if (!platform::startLogFile(platform::widePath(current.string()), platform::widePath(previous.string()),
                                        1 << 20))
                return 1;
            platform::logLine(name + " ended");
            return 0;
        });
    };
    ASSERT_EQ(run("first"), 0);
    EXPECT_EQ(messages(test::readFile(current)), (std::vector<std::string>{"first started", "first ended"}));
    ASSERT_EQ(run("second"), 0);
    EXPECT_EQ(messages(test::readFile(current)), (std::vector<std::string>{"second started", "second ended"}));
    // The text put there at the start must be gone: only one earlier run is kept.
    EXPECT_EQ(messages(test::readFile(previous)), (std::vector<std::string>{"first started", "first ended"}));
}

TEST(LogFile, StopsAtItsLimitWithALineThatSaysSo)
{
    test::TempDir dir;
    const fs::path current = dir.path() / "Orvendal.log";
    ASSERT_EQ(inChild([&] {
                  platform::startLogFile(platform::widePath(current.string()),
                                         platform::widePath((dir.path() / "Orvendal.previous.log").string()), 1000);
                  // With stamp and line end each line takes 45 or 46 bytes, about 4,590 in all, so
                  // the limit of 1000 is passed after some twenty lines.
                  for (int i = 0; i < 100; ++i)
                      platform::logLine("line " + std::to_string(i) + " of a long run");
                  return 0;
              }),
              0);
    const std::string log = test::readFile(current);
    // The closing line may go past the limit: it takes 24 + 61 + 1 = 86 bytes, so 1000 can become
    // 1086.
    EXPECT_LE(log.size(), 1100u);
    const std::vector<std::string> lines = messages(log);
    // Two lines at least, so that front and back exist and are different lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "line 0 of a long run");
    EXPECT_EQ(lines.back(), "The log has reached its size limit; later lines are not kept.");
}

TEST(LogFile, AFileThatCannotBeWrittenLeavesStandardErrorOnly)
{
    test::TempDir dir;
    EXPECT_EQ(inChild([&] {
                  const std::wstring inMissingDirectory = platform::widePath((dir.path() / "none" / "x.log").string());
                  // The directory "none" is not created, so opening must fail; the child exits
                  // with 0 when startLogFile returns false.
                  return platform::startLogFile(inMissingDirectory, inMissingDirectory + L".previous", 1000) ? 1 : 0;
              }),
              0);
}

} // namespace
} // namespace orvendal
