/*
 * Checks the path helpers against literal cases, against directories made under a temporary
 * directory, and against the running executable's own location. Outside Windows, the last test
 * copies this executable into a directory whose name is not UTF-8 and starts the copy with a
 * filter for the location test. An environment variable carries the copy's expected path, and its
 * presence also tells a process that it is the copy.
 */
#include "settings/paths.h"

#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif

#include <cstdlib>

#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(FindLastSeparator, CountsBothSeparators)
{
    struct Case {
        std::wstring path;
        std::optional<std::size_t> expected;
    };
    // Expected values are zero-based indexes. In the last two cases the separators sit at 1 and 3,
    // so 3 is right whichever kind comes last.
    const Case cases[] = {
        {L"", std::nullopt},
        {L"name", std::nullopt},
        {L"C:\\Games\\X\\Orvendal.exe", 10},
        {L"a/b\\c", 3},
        {L"a\\b/c", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findLastSeparator(c.path), c.expected) << std::filesystem::path(c.path);
}

TEST(FileNameOf, DropsDirectoriesAndKeepsExtension)
{
    EXPECT_EQ(fileNameOf(L"system\\Velquin.exe"), L"Velquin.exe");
    EXPECT_EQ(fileNameOf(L"data/maps/a.dat"), L"a.dat");
    EXPECT_EQ(fileNameOf(L"plain"), L"plain");
}

TEST(CreateParentDirectories, CreatesEveryDirectoryButNotTheFile)
{
    test::TempDir dir;
    // On Linux a backslash is an ordinary character in a name, so the directory checks below hold
    // only if the helper splits at both kinds.
    std::wstring path = dir.wide() + L"\\system\\sub/deeper\\file.dat";
    ASSERT_TRUE(createParentDirectories(path));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "system" / "sub" / "deeper"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "system" / "sub" / "deeper" / "file.dat"));
    // A second call finds everything in place.
    EXPECT_TRUE(createParentDirectories(path));
}

TEST(CreateParentDirectories, FailsWhenAFileBlocksTheWay)
{
    test::TempDir dir;
    dir.write("blocker", "x");
    EXPECT_FALSE(createParentDirectories(dir.wide() + L"\\blocker\\sub\\file.dat"));
}

TEST(ToWide, ReadsTheAnsiCodePageAndStopsAtNul)
{
    EXPECT_EQ(toWide(std::string("caf\xE9", 4)), L"caf\u00E9");
    // Byte 0x80 tells Windows-1252 from Latin-1, where it would be the control character U+0080.
    EXPECT_EQ(toWide(std::string("\x80", 1)), L"\u20AC");
    // The explicit length 5 keeps the NUL and the two characters after it in the string; the bare
    // literal would already end at the NUL.
    EXPECT_EQ(toWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(toWide(""), L"");
}

TEST(ModuleDirectory, IsTheExecutablesDirectory)
{
    std::wstring file = moduleFilePath();
    ASSERT_FALSE(file.empty());
    const std::wstring directory = moduleDirectory();
    // Strictly shorter, so that the index used below to fetch the separator is in range.
    ASSERT_LT(directory.size(), file.size());
    EXPECT_EQ(file.compare(0, directory.size(), directory), 0);
    EXPECT_EQ(directory + file[directory.size()] + fileNameOf(file), file);
    EXPECT_TRUE(std::filesystem::is_regular_file(test::widePath(test::utf8Path(platform::toUtf8(file)))));
}

#ifndef _WIN32
// Set by the test below for the copy of this executable it starts.
constexpr const char* copiedExecutableVariable = "ORVENDAL_TEST_COPIED_EXECUTABLE";

// The location the build gave this executable (or the copy's), compared with
// what the system reports for the running process.
TEST(ModuleDirectory, IsWhereTheExecutableLies)
{
    const char* copied = std::getenv(copiedExecutableVariable);
    const std::filesystem::path expected = std::filesystem::canonical(copied ? copied : ORVENDAL_TEST_EXECUTABLE);
    EXPECT_EQ(platform::nativePath(moduleFilePath()), expected.string());
    EXPECT_EQ(platform::nativePath(moduleDirectory()), expected.parent_path().string());
}

// A program directory named in Latin-1: every byte of it must come back, or
// the launcher would work on a sibling directory of another name.
TEST(ModuleDirectory, KeepsTheBytesOfANameThatIsNoUtf8)
{
    // The copy inherits the variable, so this stops it from making and starting a further copy
    // when it is run without the filter.
    if (std::getenv(copiedExecutableVariable))
        GTEST_SKIP() << "this is the copy";
    test::TempDir dir;
    // 0xE4 opens a three-byte UTF-8 sequence, and the ASCII letter after it makes that sequence
    // invalid.
    const std::filesystem::path directory = dir.path() / "Sch\xE4tze";
    std::filesystem::create_directory(directory);
    const std::filesystem::path copy = directory / "test_settings";
    std::filesystem::copy_file(ORVENDAL_TEST_EXECUTABLE, copy);

    ::setenv(copiedExecutableVariable, copy.c_str(), 1);
    std::string output;
    const int code = test::runCommand({copy.string(), "--gtest_filter=ModuleDirectory.IsWhereTheExecutableLies"}, &output);
    ::unsetenv(copiedExecutableVariable);
    EXPECT_EQ(code, 0) << output;
    // A filter that matches no test can also end with code 0, so the summary must show that one
    // test really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
#endif

} // namespace
} // namespace orvendal
