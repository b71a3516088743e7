// The file system's facts of a file: the same while nobody writes it, and
// different after any write, even one that restores the size and the time
// stamp (only the change time and the identity betray that). On Windows the
// facts come from the Windows API, and the time is set back through it.

#include "platform/file_facts.h"

#include "platform/file_system.h"
#include "support/file_clock.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

std::optional<platform::FileFacts> factsOf(const fs::path& path)
{
    return platform::fileFacts(test::widePath(path));
}

TEST(FileFacts, AreTheSameTwiceAndForTheOpenFile)
{
    test::TempDir dir;
    const fs::path file = dir.write("data/file.dat", "123456789");
    const std::optional<platform::FileFacts> facts = factsOf(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->size, 9);
    EXPECT_NE(facts->modified, 0);
    EXPECT_NE(facts->changed, 0);
    EXPECT_EQ(factsOf(file), facts);
    std::FILE* open = platform::openFile(test::widePath(file), "rb");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(platform::fileFacts(open), facts);
    std::fclose(open);
    // Another file has another identity.
    const std::optional<platform::FileFacts> other = factsOf(dir.write("data/other.dat", "123456789"));
    ASSERT_TRUE(other);
    EXPECT_NE(std::pair(other->fileIdHigh, other->fileIdLow), std::pair(facts->fileIdHigh, facts->fileIdLow));
    EXPECT_EQ(other->volume, facts->volume);
}

TEST(FileFacts, NoneForWhatIsNoRegularFile)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    EXPECT_FALSE(factsOf(dir.path() / "missing.dat"));
    EXPECT_FALSE(factsOf(dir.path() / "folder"));
    EXPECT_FALSE(factsOf(dir.path() / "missing/below.dat"));
}

TEST(FileFacts, EveryWriteShows)
{
    const struct {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& dir)> change;
        bool sameTimeAndSize; // only the change time and the identity can tell
    } cases[] = {
        {"the content rewritten with its size, the time stamp set back",
         [](const fs::path& file, const fs::path&) {
             const std::int64_t stamp = factsOf(file)->modified;
             test::writeFile(file, "987654321");
             test::setModificationTime(file, stamp);
         },
         true},
        {"replaced by another file of the same size and time stamp",
         [](const fs::path& file, const fs::path& dir) {
             const fs::path other = dir / "other.dat";
             test::writeFile(other, "987654321");
             test::setModificationTime(other, factsOf(file)->modified);
             ASSERT_TRUE(platform::replaceFile(test::widePath(other), test::widePath(file)));
         },
         true},
        {"the time stamp set alone",
         [](const fs::path& file, const fs::path&) {
             test::setModificationTime(file, factsOf(file)->modified - 1000);
         },
         false},
        {"another size", [](const fs::path& file, const fs::path&) { test::writeFile(file, "1234567890"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.write("file.dat", "123456789");
        const std::optional<platform::FileFacts> before = factsOf(file);
        ASSERT_TRUE(before);
        // A write within the same tick of the clock would show the same times.
        test::waitForTheFileClockToPass(dir.path(), before->changed);
        c.change(file, dir.path());
        const std::optional<platform::FileFacts> after = factsOf(file);
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        if (c.sameTimeAndSize) {
            EXPECT_EQ(after->size, before->size);
            EXPECT_EQ(after->modified, before->modified);
        }
    }
}

} // namespace
} // namespace orvendal
