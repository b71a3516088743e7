// The one path conversion of the Windows file layer: long paths in the form
// that lifts the 260-character limit, and no device ever reached through a
// file operation.

#include "platform/win32/system_path.h"

#include "platform/file_system.h"
#include "settings/paths.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace orvendal {
namespace {

// A path of `length` characters under `base`: directories of 40 characters,
// then a file name that makes up the rest.
std::wstring longPathUnder(const std::wstring& base, std::size_t length)
{
    std::wstring path = base;
    while (path.size() + 41 + 10 < length)
        path += L"\\" + std::wstring(39, L'd') + std::to_wstring(path.size() % 10);
    path += L"\\";
    path += std::wstring(length - path.size() - 4, L'f');
    path += L".dat";
    return path;
}

TEST(SystemPath, FullPathsInTheLongPathForm)
{
    const std::wstring deep = longPathUnder(L"C:\\Games\\Velquin", 300);
    ASSERT_EQ(deep.size(), 300u);
    std::wstring current(MAX_PATH, L'\0');
    current.resize(::GetCurrentDirectoryW(MAX_PATH, current.data()));
    const struct {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {deep, L"\\\\?\\" + deep},
        {L"C:\\Games\\X/data/maps\\a.dat", L"\\\\?\\C:\\Games\\X\\data\\maps\\a.dat"},
        {L"C:\\Games\\X\\data\\..\\.\\a.dat", L"\\\\?\\C:\\Games\\X\\a.dat"},
        // The name as Windows reads it without the prefix: trailing dots dropped.
        {L"C:\\Games\\X\\a.dat.", L"\\\\?\\C:\\Games\\X\\a.dat"},
        {L"\\\\server\\share\\X\\a.dat", L"\\\\?\\UNC\\server\\share\\X\\a.dat"},
        {L"\\\\?\\C:\\Games\\X\\a.", L"\\\\?\\C:\\Games\\X\\a."},
        {L"a.dat", L"\\\\?\\" + current + L"\\a.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::systemPath(c.path).value_or(L"(none)"), c.expected);
}

TEST(SystemPath, DevicesHaveNone)
{
    for (const wchar_t* device : {L"C:\\Games\\X\\COM1", L"C:\\Games\\X\\nul", L"C:\\Games\\X\\CON ", L"\\\\.\\COM1",
                                  L"\\\\.\\pipe\\x", L"NUL"})
        EXPECT_FALSE(platform::systemPath(device).has_value()) << std::wstring(device).size();
}

// Every file operation works on a path of 300 characters.
TEST(SystemPath, FileOperationsOnAPathLongerThan260Characters)
{
    test::TempDir dir;
    const std::wstring file = longPathUnder(dir.wide(), 300);
    ASSERT_TRUE(createParentDirectories(file));
    std::FILE* out = platform::openFile(file, "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("long", out);
    std::fclose(out);
    ASSERT_TRUE(platform::fileAttributes(file).has_value());
    const std::wstring moved = file.substr(0, file.size() - 4) + L".moved";
    ASSERT_TRUE(platform::renameFile(file, moved));
    const int descriptor = platform::openReadDescriptor(moved);
    ASSERT_GE(descriptor, 0);
    char text[8] = {};
    EXPECT_EQ(::_read(descriptor, text, sizeof text), 4);
    platform::closeDescriptor(descriptor);
    EXPECT_EQ(std::string(text), "long");
    EXPECT_TRUE(platform::removeFile(moved));
    EXPECT_FALSE(platform::fileAttributes(moved).has_value());
    const std::wstring directory = file.substr(0, file.find_last_of(L'\\'));
    EXPECT_TRUE(platform::removeDirectory(directory));
}

// NUL swallows whatever is written to it: a file layer that opened it would
// report an install that never happened.
TEST(SystemPath, FileLayerNeverOpensADevice)
{
    test::TempDir dir;
    for (const wchar_t* name : {L"\\NUL", L"\\nul.txt", L"\\sub\\Nul", L"\\CON"}) {
        const std::wstring path = dir.wide() + name;
        EXPECT_EQ(platform::openFile(path, "wb"), nullptr);
        EXPECT_EQ(platform::openFile(path, "rb"), nullptr);
        EXPECT_EQ(platform::openReadDescriptor(path), -1);
        EXPECT_FALSE(platform::fileAttributes(path).has_value());
        EXPECT_FALSE(platform::resolvesWithin(path, dir.wide(), true));
    }
}

} // namespace
} // namespace orvendal
