// resolvesWithin on paths without links: what every elevated write is
// checked against must accept the program directory's own files.

#include "platform/file_system.h"

#include "support/prepared_fixtures.h"
#include "support/temp_dir.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

TEST(ResolvesWithin, PathsWithoutLinks)
{
    test::TempDir root;
    const fs::path program = root.path() / "program";
    fs::create_directories(program / "sub");
    test::writeFile(program / "real.txt", "inside");
    fs::create_directories(root.path() / "outside");
    fs::create_directories(root.path() / "program-2");

    struct Case {
        const char* relative; // to the temporary root, '/'-separated
        bool within;
    };
    const Case cases[] = {
        {"program", true},
        {"program/real.txt", true},
        {"program/new.txt", true},
        {"program/sub/new/deeper/file.dat", true},
        {"outside/file.dat", false},
        // A sibling whose name only begins like the directory's.
        {"program-2/file.dat", false},
        {"program/sub/../../outside/file.dat", false},
    };
    const std::wstring directory = test::widePath(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        std::wstring path = test::widePath(root.path()) + L"\\" + test::widePath(test::utf8Path(c.relative));
        for (bool throughLast : {true, false})
            EXPECT_EQ(platform::resolvesWithin(path, directory, throughLast), c.within) << throughLast;
    }
    // Backslashes and slashes mixed, as local paths are built.
    EXPECT_TRUE(platform::resolvesWithin(directory + L"\\sub/new\\file.dat", directory, true));
    EXPECT_FALSE(platform::resolvesWithin(directory + L"\\real.txt", test::widePath(root.path() / "missing"), true));
}

// A directory link leading out of the program directory (made on the Linux
// side): what lies behind it is outside, the link itself inside.
TEST(ResolvesWithin, ADirectoryLinkLeadingOutside)
{
    const fs::path program = test::preparedFixtures("links") / "program";
    const std::wstring directory = test::widePath(program);
    EXPECT_FALSE(platform::resolvesWithin(directory + L"\\moved\\target.txt", directory, true));
    EXPECT_FALSE(platform::resolvesWithin(directory + L"\\moved\\target.txt", directory, false));
    EXPECT_FALSE(platform::resolvesWithin(directory + L"\\moved\\new\\file.dat", directory, true));
    EXPECT_FALSE(platform::resolvesWithin(directory + L"\\moved", directory, true));
    EXPECT_TRUE(platform::resolvesWithin(directory + L"\\moved", directory, false));
}

// The file update creates directories on several threads while it checks
// other paths: a directory that appears between two looks is no dangling link.
TEST(ResolvesWithin, DirectoriesCreatedMeanwhileAreNoLinks)
{
    test::TempDir root;
    const fs::path program = root.path() / "program";
    fs::create_directories(program);
    const std::wstring directory = test::widePath(program);
    constexpr int pairs = 4;
    constexpr int rounds = 400;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int pair = 0; pair < pairs; ++pair) {
        const fs::path base = program / ("pair" + std::to_string(pair));
        threads.emplace_back([&, base] {
            for (int round = 0; round < rounds; ++round)
                fs::create_directories(base / std::to_string(round) / "a" / "b");
        });
        threads.emplace_back([&, base] {
            for (int round = 0; round < rounds; ++round)
                for (int look = 0; look < 3; ++look)
                    if (!platform::resolvesWithin(test::widePath(base / std::to_string(round) / "a" / "b" / "f.gz"),
                                                  directory, true))
                        ++refused;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(refused.load(), 0);
}

} // namespace
} // namespace orvendal
