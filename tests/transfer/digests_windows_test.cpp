// Digests and unpacking against files that another program holds open
// without sharing them, as a running game holds its own files on Windows.

#include "transfer/digests.h"

#include "support/temp_dir.h"
#include "transfer/digest_cases.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Holds a file open for reading and writing and shares it with nobody.
class HeldFile {
public:
    // Share mode 0 makes other attempts to open the file fail, even from this process, until the
    // handle is closed. The file must already exist. A failed open does not throw, so callers
    // check held() first.
    explicit HeldFile(const fs::path& path)
        : handle_(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldFile()
    {
        if (held())
            ::CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(FileSha256Hex, IsEmptyForAFileHeldWithoutSharing)
{
    TempDir dir;
    const fs::path path = dir.write("in use.dat", "abc");
    {
        HeldFile held(path);
        ASSERT_TRUE(held.held());
        EXPECT_EQ(fileSha256Hex(path.wstring()), "");
    }
    // Once released, the same path gives its digest, so only the hold caused the empty result.
    EXPECT_EQ(fileSha256Hex(path.wstring()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(GunzipFile, LeavesAnInstalledFileInUseAlone)
{
    TempDir dir;
    const std::string packed = test::gzippedByTool("small");
    const fs::path gz = dir.write("game.dat.gz", packed);
    const fs::path installed = dir.write("game.dat", "running version");
    // Must come after the write, which the hold would block. Being declared after dir, it is
    // destroyed first and releases the file before dir goes.
    HeldFile held(installed);
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(gunzipFile(gz.wstring(), installed.wstring()));
    EXPECT_EQ(test::readFile(gz), packed);
}

TEST(GunzipFile, CopyHeldByAnotherProgramLeavesAnEmptyPlainFile)
{
    TempDir dir;
    const fs::path gz = dir.write("game.dat.gz", test::gzippedByTool("small"));
    const fs::path installed = dir.write("game.dat", "old content");
    HeldFile held(gz);
    ASSERT_TRUE(held.held());
    EXPECT_FALSE(gunzipFile(gz.wstring(), installed.wstring()));
    EXPECT_TRUE(fs::exists(installed));
    // The target is emptied although the source could not be read, so the old content is gone
    // after this failure.
    EXPECT_EQ(fs::file_size(installed), 0u);
}

} // namespace
} // namespace orvendal
