// Path and text helpers where Windows differs: drive-qualified paths with
// backslashes, and a system ANSI code page that is not the build's.

#include "settings/paths.h"

#include "settings/deployment.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace orvendal {
namespace {

TEST(ModuleFilePath, IsDriveQualifiedWithBackslashes)
{
    const std::wstring file = moduleFilePath();
    ASSERT_GE(file.size(), 4u);
    EXPECT_TRUE(std::iswalpha(file[0]) && file[1] == L':' && file[2] == L'\\') << std::filesystem::path(file);
    EXPECT_EQ(file.find(L'/'), std::wstring::npos);
    EXPECT_EQ(moduleDirectory() + L"\\" + fileNameOf(file), file);
}

TEST(FileNameOf, DropsTheDrive)
{
    struct Case {
        std::wstring path;
        std::wstring name;
    };
    const Case cases[] = {
        {L"C:\\Games\\X\\Orvendal.exe", L"Orvendal.exe"},
        {L"C:Orvendal.exe", L"Orvendal.exe"},
        {L"C:\\Games/X/data\\a.dat", L"a.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileNameOf(c.path), c.name) << std::filesystem::path(c.path);
}

TEST(CreateParentDirectories, StartsAtTheDriveRoot)
{
    test::TempDir dir;
    const std::wstring root = dir.wide();
    ASSERT_EQ(root[1], L':') << "the temporary directory should be on a drive";
    // The first prefix is the drive ("C:"), which cannot be created.
    const std::wstring path = root + L"\\system\\sub/deeper\\file.dat";
    ASSERT_TRUE(createParentDirectories(path));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "system" / "sub" / "deeper"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "system" / "sub" / "deeper" / "file.dat"));
}

// Run once per code page the suite is started under (LC_ALL picks Wine's);
// ORVENDAL_EXPECTED_ACP names the one the run was meant to have. Published
// names are in the build's code page, whatever the player's system uses.
TEST(ToWide, ReadsTheBuildsCodePageWhateverTheSystemsIs)
{
    if (const char* expected = std::getenv("ORVENDAL_EXPECTED_ACP")) {
        ASSERT_EQ(::GetACP(), static_cast<UINT>(std::atoi(expected)));
    }
    if (std::string(ansiCodePageName()) != "WINDOWS-1252")
        GTEST_SKIP() << "the cases are those of the default code page, not " << ansiCodePageName();
    EXPECT_EQ(ansiCodePage().windowsIdentifier, 1252u);
    struct Case {
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"caf\xE9", L"caf\u00E9"},
        {"\x80", L"\u20AC"},
        {"Gr\xFC\xDF" "e.txt", L"Gr\u00FC\u00DFe.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toWide(c.narrow), c.wide) << "system code page " << ::GetACP();
        EXPECT_EQ(toWide(c.narrow + std::string("\0tail", 5)), c.wide);
    }
}

} // namespace
} // namespace orvendal
