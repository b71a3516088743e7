/*
 * Runs the local file check over a temporary directory and pins down which listed files it marks
 * for update and what it leaves in the progress fields. Each test lets parsePatchInfo turn list
 * text into entries, which also sets the byte total, and then hands those entries to
 * checkLocalFiles, which marks them in place and returns the counts. Both calls go to the same
 * Patcher, in that order, because the progress is compared with the totals of the list.
 */
#include "patcher/patcher.h"

#include "local_check_fixture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::environmentIn;
using test::listLine;

TEST(CheckLocalFiles, DecidesBySizeAndCrcAndCountsWhatItRead)
{
    test::TempDir dir;
    // "123456789" has the CRC-32 CBF43926.
    dir.write("good.dat", "123456789");
    dir.write("lower.dat", "123456789");
    dir.write("changed.dat", "123456780");
    dir.write("short.dat", "12345678");
    dir.write("empty.dat", "");
    dir.write("empty-short-crc.dat", "");
    dir.write("sub/deeper/nested.dat", "123456789");
    dir.write("win/style.dat", "123456789");
    // A directory sits where the list names a file, so a check that only asked whether the path
    // exists would get past this step. It has to end as an ordinary update, not as a failure.
    fs::create_directories(dir.path() / "dir.dat");

    struct Expected {
        const char* path;
        bool needsUpdate;
    };
    const std::string list = listLine("missing.dat", 5, 50, "00000000") +      //
                             listLine("dir.dat", 9, 60, "CBF43926") +          //
                             listLine("short.dat", 9, 70, "CBF43926") +        // not read: length differs
                             listLine("changed.dat", 9, 80, "CBF43926") +      // read, CRC differs
                             listLine("good.dat", 9, 1000, "CBF43926") +       //
                             listLine("lower.dat", 9, 1000, "cbf43926") +      // upper-cased by the parser
                             listLine("empty.dat", 0, 1000, "00000000") +      //
                             listLine("empty-short-crc.dat", 0, 90, "0") +     // leading zeros dropped
                             listLine("sub/deeper/nested.dat", 9, 1000, "CBF43926") +
                             listLine("win\\style.dat", 9, 1000, "CBF43926");
    // Kept in the order of the list, since the loop below pairs both by index. CRCs are compared
    // as text: "0" is not "00000000", so the empty file with the short CRC is marked although its
    // content is right.
    const Expected expected[] = {
        {"missing.dat", true}, {"dir.dat", true},   {"short.dat", true},
        {"changed.dat", true}, {"good.dat", false}, {"lower.dat", false},
        {"empty.dat", false},  {"empty-short-crc.dat", true}, {"sub/deeper/nested.dat", false},
        {"win\\style.dat", false},
    };

    // One file at a time, and several at once: the same decisions and counts,
    // and the window left on the last file either way.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " at once");
        PatcherEnvironment environment = environmentIn(dir);
        environment.checkConcurrency = threads;
        // A new Patcher for each pass, so the counts of the first pass cannot add to those of the
        // second.
        Patcher patcher(environment);
        auto entries = patcher.parsePatchInfo(list);
        ASSERT_EQ(entries.size(), std::size(expected));
        LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries);

        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].path, expected[i].path);
            EXPECT_EQ(entries[i].needsUpdate, expected[i].needsUpdate) << expected[i].path;
            EXPECT_FALSE(entries[i].failed) << expected[i].path;
        }
        EXPECT_EQ(counts.updateCount, 5);
        // The compressed sizes from the list, not the sizes on disk: 350 for the missing file, the
        // directory, the short, the changed and the short-CRC file.
        EXPECT_EQ(counts.updateBytes, 50 + 60 + 70 + 80 + 90);
        EXPECT_EQ(counts.uncheckedCount, 0);
        // Read through: changed, good, lower, empty, empty-short-crc, nested, style.
        EXPECT_EQ(patcher.filesDone, 7);
        EXPECT_EQ(patcher.filesTotal, 10);
        EXPECT_EQ(patcher.bytesDone, 9 * 5);
        // Every listed size counts here, read or not: 68 bytes, of which 45 were read. The files
        // settled without reading leave the gap.
        EXPECT_EQ(patcher.bytesTotal, 9 * 7 + 5);
        EXPECT_EQ(patcher.state, PatcherState::CheckingFiles);
        EXPECT_EQ(patcher.statusMessage.get(), L"");
        EXPECT_EQ(patcher.currentFile.get(), L"win\\style.dat");
        EXPECT_EQ(patcher.fileProgress, 9);
        EXPECT_EQ(patcher.fileProgressMax, 9);
    }
}

TEST(CheckLocalFiles, MissingFileEndsWithFullFileProgress)
{
    test::TempDir dir;
    Patcher patcher(environmentIn(dir));
    auto entries = patcher.parsePatchInfo(listLine("missing.dat", 5, 50, "00000000"));
    LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries);
    EXPECT_EQ(counts.updateCount, 1);
    EXPECT_EQ(counts.updateBytes, 50);
    EXPECT_EQ(patcher.filesDone, 0);
    // Nothing was read, so filesDone stays 0, yet the file's bar has to end full, at 100 of 100.
    EXPECT_EQ(patcher.fileProgress, 100);
    EXPECT_EQ(patcher.fileProgressMax, 100);
}

} // namespace
} // namespace orvendal
