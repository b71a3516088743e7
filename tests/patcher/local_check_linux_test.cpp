// The local file check against a file its user may not read.

#include "patcher/patcher.h"

#include "local_check_fixture.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <filesystem>
#include <gtest/gtest.h>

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

} // namespace
} // namespace orvendal
