// The local file check against a file another program holds open without
// sharing it, as a running game holds its files: one the record of the
// installed files vouches for is current all the same.

#include "patcher/patcher.h"

#include "local_check_fixture.h"
#include "patcher/installed_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace orvendal {
namespace {

using test::environmentIn;
using test::listLine;

TEST(CheckLocalFiles, FileHeldWithoutSharingIsReportedNotUpdated)
{
    test::TempDir dir;
    const auto locked = dir.write("locked.dat", "123456789");
    dir.write("open.dat", "123456789");
    // A share mode of 0 refuses other opens of the file, even from this same process, until the
    // handle is closed, so it has to stay open across the check.
    HANDLE held = ::CreateFileW(locked.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    Patcher patcher(environmentIn(dir));
    // CBF43926 is the CRC-32 of "123456789", so locked.dat would pass if it could be read and only
    // the refused open can fail it. open.dat has the right size but a wrong CRC, which shows that
    // the check goes on past the failed file.
    auto entries = patcher.parsePatchInfo(listLine("locked.dat", 9, 10, "CBF43926") + listLine("open.dat", 9, 10, "00000000"));
    LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries);
    ::CloseHandle(held);

    EXPECT_EQ(counts.uncheckedCount, 1);
    EXPECT_TRUE(entries[0].failed);
    EXPECT_FALSE(entries[0].needsUpdate);
    EXPECT_EQ(entries[0].errorText, L"failed to open for checking");
    EXPECT_TRUE(entries[1].needsUpdate);
    EXPECT_FALSE(entries[1].failed);
    EXPECT_EQ(counts.updateCount, 1);
    // Only open.dat counts as done, although its content is out of date; the file that could not
    // be opened does not.
    EXPECT_EQ(patcher.filesDone, 1);
}

TEST(CheckLocalFiles, AFileHeldWithoutSharingIsCurrentWhenTheRecordVouchesForIt)
{
    test::TempDir dir;
    const auto locked = dir.write("locked.dat", "123456789");
    const std::string list = listLine("locked.dat", 9, 10, "CBF43926");
    Patcher patcher(environmentIn(dir));
    std::vector<PatchFileEntry> entries = patcher.parsePatchInfo(list);
    // This check has to come before the file is held: it reads the content and finds it current,
    // which gives the record something to vouch for.
    patcher.checkLocalFiles(dir.wide(), entries);
    writeInstalledFiles(dir.wide(), 3, std::nullopt, entries, {});
    const InstalledFiles record = readInstalledFiles(dir.wide());
    ASSERT_EQ(record.files.size(), 1u);

    HANDLE held = ::CreateFileW(locked.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // Parsed afresh so that no result of the first check carries over into the second.
    entries = patcher.parsePatchInfo(list);
    const LocalCheckCounts counts = patcher.checkLocalFiles(dir.wide(), entries, &record);
    ::CloseHandle(held);
    EXPECT_EQ(counts.uncheckedCount, 0);
    EXPECT_EQ(counts.updateCount, 0);
    EXPECT_FALSE(entries[0].failed);
}

} // namespace
} // namespace orvendal
