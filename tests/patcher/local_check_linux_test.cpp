// The local file check against a file its user may not read, and over more
// than 2 GiB of sparse files.

#include "patcher/patcher.h"

#include "local_check_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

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

// Past 2 GiB the phase's byte counts stop at the top, so the lower bar ends
// full instead of going negative. Sparse files cost no disk.
TEST(CheckLocalFiles, BytesBeyondTwoGiBShowAFullBar)
{
    test::TempDir dir;
    const std::int64_t size = (std::int64_t{1} << 30) + (std::int64_t{1} << 27); // 1.125 GiB
    std::string list;
    for (const char* name : {"first.pak", "second.pak"}) {
        fs::path path = dir.write(name, "");
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        list += listLine(name, static_cast<int>(size), 1000, "00000000");
    }
    Patcher patcher(environmentIn(dir));
    auto entries = patcher.parsePatchInfo(list);
    patcher.checkLocalFiles(dir.wide(), entries);
    EXPECT_EQ(patcher.filesDone, 2);
    EXPECT_EQ(patcher.bytesTotal, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(patcher.bytesDone, std::numeric_limits<std::int32_t>::max());
}

} // namespace
} // namespace orvendal
