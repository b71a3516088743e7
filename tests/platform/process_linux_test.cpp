// Programs the launcher starts on Linux get the standard three descriptors
// and nothing else of the launcher's: no connection, lock or socket of it
// lives on in a game, a link opener or an elevated launcher.

#include "platform/process.h"

#include "support/descriptor_listing.h"
#include "support/temp_dir.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string waitForFile(const fs::path& path)
{
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(10ms);
    return test::readFile(path);
}

TEST(StartedPrograms, GetOnlyTheStandardDescriptors)
{
    test::TempDir dir;
    // Descriptors a launcher holds without close-on-exec: a file and a
    // connection (libcurl's sockets are made so).
    const int file = ::open(dir.write("held.txt", "held").c_str(), O_RDONLY);
    int connection[2];
    ASSERT_GE(file, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);

    const fs::path record = dir.path() / "descriptors.txt";
    const fs::path program = dir.write("game.sh", "#!/bin/sh\n" + test::descriptorListing(record));
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(platform::shellStart(program.wstring(), L""));
    const std::string seen = waitForFile(record);
    ::close(file);
    ::close(connection[0]);
    ::close(connection[1]);

    EXPECT_EQ(test::standardDescriptors(seen), (std::vector<int>{0, 1, 2})) << seen;
}

} // namespace
} // namespace orvendal
