// The local file check against a file its user may not read, over more than
// 4 GiB of sparse files, and the bytes it reads where the record of the
// installed files vouches for most of them.

#include "patcher/patcher.h"

#include "patcher/installed_files.h"
#include "local_check_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "transfer/digests.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <zlib.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::environmentIn;
using test::listLine;

TEST(CheckLocalFiles, FileThatCannotBeOpenedIsReportedNotUpdated)
{
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.write("locked.dat", "123456789"), fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir.write("open.dat", "123456789"), fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read);

    Patcher patcher(environmentIn(dir));
    auto entries = patcher.parsePatchInfo(listLine("locked.dat", 9, 10, "CBF43926") + listLine("open.dat", 9, 10, "00000000"));
    int result = test::runUnprivileged([&] {
        LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries);
        const PatchFileEntry& locked = entries[0];
        int bits = 0;
        bits |= counts.uncheckedCount == 1 ? 1 : 0;
        bits |= locked.failed && !locked.needsUpdate && locked.errorText == L"failed to open for checking" ? 2 : 0;
        bits |= entries[1].needsUpdate && !entries[1].failed ? 4 : 0;
        bits |= counts.updateCount == 1 && patcher.filesDone == 1 ? 8 : 0;
        return bits;
    });
    EXPECT_EQ(result, 15);
}

// A file the record vouches for is not opened: one the check could not read
// is current all the same.
TEST(CheckLocalFiles, AFileTheRecordVouchesForNeedNotBeReadable)
{
    test::TempDir dir;
    fs::permissions(dir.write("locked.dat", "123456789"), fs::perms::none);
    const std::string list = listLine("locked.dat", 9, 10, "CBF43926");
    // Checked by root, whom the mode does not stop.
    Patcher patcher(environmentIn(dir));
    std::vector<PatchFileEntry> entries = patcher.parsePatchInfo(list);
    patcher.checkLocalFiles(dir.wide(), entries);
    writeInstalledFiles(dir.wide(), 3, std::nullopt, entries, {});

    const InstalledFiles record = readInstalledFiles(dir.wide());
    entries = patcher.parsePatchInfo(list);
    LocalCheckCounts counts;
    {
        test::FileOverrideDropped asUser;
        counts = patcher.checkLocalFiles(dir.wide(), entries, &record);
    }
    EXPECT_EQ(counts.uncheckedCount, 0);
    EXPECT_EQ(counts.updateCount, 0);
    EXPECT_FALSE(entries[0].failed);
    EXPECT_EQ(patcher.filesDone, 1);
    // Without the record it is what it is: a file that cannot be checked.
    entries = patcher.parsePatchInfo(list);
    {
        test::FileOverrideDropped asUser;
        counts = patcher.checkLocalFiles(dir.wide(), entries);
    }
    EXPECT_EQ(counts.uncheckedCount, 1);
}

// Bytes this process's reads returned so far (page cache included).
std::int64_t bytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    std::int64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

TEST(CheckLocalFiles, ReadsOnlyTheFilesTheRecordCannotVouchFor)
{
    test::TempDir dir;
    constexpr int count = 32;
    constexpr std::int64_t size = 256 << 10;
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string name = "data/part" + std::to_string(i) + ".bin";
        const std::string content(static_cast<std::size_t>(size), static_cast<char>('a' + i % 26));
        dir.write(name, content);
        list += listLine(name, size, 10, crc32Text(crc32Update(0, content.data(), content.size())));
    }
    Patcher patcher(environmentIn(dir));
    std::vector<PatchFileEntry> entries = patcher.parsePatchInfo(list);
    std::int64_t before = bytesRead();
    patcher.checkLocalFiles(dir.wide(), entries);
    EXPECT_GE(bytesRead() - before, count * size);
    writeInstalledFiles(dir.wide(), 3, std::nullopt, entries, {});
    const InstalledFiles record = readInstalledFiles(dir.wide());
    // One file touched, its content as it was.
    fs::last_write_time(dir.path() / "data/part7.bin", fs::file_time_type::clock::now());

    entries = patcher.parsePatchInfo(list);
    before = bytesRead();
    const LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries, &record);
    const std::int64_t read = bytesRead() - before;
    EXPECT_EQ(counts.updateCount, 0);
    EXPECT_EQ(patcher.filesDone, count);
    EXPECT_GE(read, size);
    EXPECT_LT(read, 2 * size);
}

// The CRC-32 of `length` zero bytes, put together from halves the way
// zlib combines them, so the reference costs no pass over 4 GiB.
std::uint32_t zerosCrc(std::int64_t length)
{
    if (length == 0)
        return 0;
    if (length % 2 != 0) {
        const unsigned char zero = 0;
        return static_cast<std::uint32_t>(::crc32(zerosCrc(length - 1), &zero, 1));
    }
    const std::uint32_t half = zerosCrc(length / 2);
    return static_cast<std::uint32_t>(::crc32_combine64(half, half, length / 2));
}

// A file of more than 4 GiB keeps its listed size and its CRC, and the
// phase's counters run to the whole of it. Sparse files cost no disk.
TEST(CheckLocalFiles, FilesBeyondFourGiBAreCheckedWhole)
{
    test::TempDir dir;
    const std::int64_t size = (std::int64_t{1} << 32) + 5;
    const std::int64_t small = 1000;
    fs::resize_file(dir.write("huge.pak", ""), static_cast<std::uintmax_t>(size));
    fs::resize_file(dir.write("small.pak", ""), static_cast<std::uintmax_t>(small));
    Patcher patcher(environmentIn(dir));
    auto entries = patcher.parsePatchInfo(listLine("huge.pak", size, 1000, crc32Text(zerosCrc(size))) +
                                          listLine("small.pak", small, 10, crc32Text(zerosCrc(small))));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].size, size);
    EXPECT_EQ(patcher.bytesTotal, size + small);
    LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries);
    EXPECT_EQ(counts.updateCount, 0);
    EXPECT_FALSE(entries[0].needsUpdate);
    EXPECT_EQ(patcher.filesDone, 2);
    EXPECT_EQ(patcher.bytesDone, size + small);
}

} // namespace
} // namespace orvendal
