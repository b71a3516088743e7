// A file put in place in one step: written beside its target, then renamed
// over it; until then, and whenever it fails, the target is as it was.

#include "platform/staged_file.h"

#include "platform/file_system.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include "support/small_file_system.h"
#include <cerrno>
#endif

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::readFile;

void put(std::FILE* file, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), file);
}

TEST(StagedFile, TheTargetChangesOnlyWhenTheWholeFileIsInPlace)
{
    test::TempDir dir;
    const fs::path target = dir.write("data/file.dat", "old contents");
    platform::StagedFile staged(test::widePath(target));
    EXPECT_EQ(staged.path(), test::widePath(target) + L".orvendal-new");
    std::FILE* file = staged.open();
    ASSERT_NE(file, nullptr);
    put(file, "new contents, longer than the old");
    // Written, even flushed, but not yet put in place.
    ASSERT_TRUE(staged.finish());
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(readFile(dir.path() / "data/file.dat.orvendal-new"), "new contents, longer than the old");
    ASSERT_TRUE(staged.replaceTarget());
    EXPECT_EQ(readFile(target), "new contents, longer than the old");
    EXPECT_EQ(test::listTree(dir.path()), (std::vector<std::string>{"data", "data/file.dat"}));
}

TEST(StagedFile, OneNotPutInPlaceLeavesNothingBehind)
{
    test::TempDir dir;
    const fs::path target = dir.write("file.dat", "old");
    {
        platform::StagedFile staged(test::widePath(target));
        put(staged.open(), "half of the new");
    }
    {
        // A staging file an earlier process left is started afresh.
        test::writeFile(dir.path() / "file.dat.orvendal-new", "left by a process that died");
        platform::StagedFile staged(test::widePath(target));
        put(staged.open(), "new");
        ASSERT_TRUE(staged.commit());
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(test::listTree(dir.path()), (std::vector<std::string>{"file.dat"}));
}

#ifdef _WIN32
// A file another program holds open without letting it be deleted cannot be
// replaced: the commit fails, the file stays as it was.
TEST(StagedFile, ATargetInUseStaysAsItWas)
{
    test::TempDir dir;
    const fs::path target = dir.write("game.exe", "running");
    HANDLE held = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    platform::StagedFile staged(test::widePath(target));
    put(staged.open(), "new");
    EXPECT_FALSE(staged.commit());
    ::CloseHandle(held);
    EXPECT_EQ(readFile(target), "running");
    EXPECT_EQ(test::listTree(dir.path()), (std::vector<std::string>{"game.exe"}));
}
#else
// A program that has the old file open reads the old file to its end: the
// new one is another file under the same name, not the old one overwritten.
TEST(StagedFile, WhoeverHasTheOldFileOpenKeepsReadingIt)
{
    test::TempDir dir;
    const fs::path target = dir.write("file.dat", "old contents");
    std::FILE* reader = std::fopen(target.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    platform::StagedFile staged(test::widePath(target));
    put(staged.open(), "NEW CONTENTS");
    ASSERT_TRUE(staged.commit());
    char buffer[64] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, reader);
    std::fclose(reader);
    EXPECT_EQ(std::string(buffer, got), "old contents");
    EXPECT_EQ(readFile(target), "NEW CONTENTS");
}

// A disk that fills while the new file is written: the commit says so, the
// old file is whole, and the space the staging file took is given back.
TEST(StagedFile, AFullDiskLeavesTheOldFileWhole)
{
    test::SmallFileSystem disk(64 * 1024);
    const fs::path target = disk.path() / "file.dat";
    test::writeFile(target, "old contents");
    platform::StagedFile staged(test::widePath(target));
    std::FILE* file = staged.open();
    ASSERT_NE(file, nullptr);
    // The write's own error is what the commit reports, whatever the flush,
    // the close and the removal of the staging file leave in errno meanwhile.
    put(file, std::string(256 * 1024, 'x'));
    EXPECT_FALSE(staged.commit());
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(test::listTree(disk.path()), (std::vector<std::string>{"file.dat"}));
}
#endif

} // namespace
} // namespace orvendal
