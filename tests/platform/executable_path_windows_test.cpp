// The running executable's path on Windows when it is longer than the
// 260 characters the system's first answer holds.

#include "platform/text_encoding.h"
#include "support/build_directory.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

#include <windows.h>

namespace orvendal {
namespace {

TEST(ExecutablePath, LongerThan260CharactersIsWhole)
{
    test::TempDir dir;
    // Past MAX_PATH only in the \\?\ form.
    std::wstring directory = dir.path().wstring();
    // Each round adds 32 characters, so the path ends at 300 or more while every added name stays
    // far below the 255 characters a single name may have.
    while (directory.size() < 300)
        directory += L"\\a-directory-name-of-some-length";
    const std::wstring longForm = L"\\\\?\\" + directory;
    // CreateDirectoryW makes one level at a time, so parents come first. Starting at 4 skips the
    // prefix's own backslashes. Results are ignored because the upper levels already exist; the
    // last level has no backslash after it and is made below.
    for (std::size_t at = longForm.find(L'\\', 4); at != std::wstring::npos; at = longForm.find(L'\\', at + 1))
        ::CreateDirectoryW(longForm.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(::CreateDirectoryW(longForm.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring program = directory + L"\\module-path-recorder.exe";
    const std::wstring source = (test::buildDirectory() / "tests" / "platform" / "module-path-recorder.exe").wstring();
    ASSERT_TRUE(::CopyFileW(source.c_str(), (L"\\\\?\\" + program).c_str(), FALSE)) << ::GetLastError();
    // With a shorter path the test would pass without reaching the case it is for.
    ASSERT_GT(program.size(), static_cast<std::size_t>(MAX_PATH + 20));

    const std::wstring record = dir.path().wstring() + L"\\module-path.txt";
    // CreateProcessW may write into its command line, so this string must not be const.
    std::wstring commandLine = L"\"" + program + L"\" \"" + record + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW((L"\\\\?\\" + program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                 nullptr, nullptr, &startup, &process))
        << ::GetLastError();
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    // Starts as a failure, so that a failed query cannot pass for exit code 0.
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u);

    std::wstring reported = platform::fromUtf8(test::readFile(dir.path() / "module-path.txt"));
    // Either form of the path is accepted: the four prefix characters go before the comparison.
    if (reported.rfind(L"\\\\?\\", 0) == 0)
        reported.erase(0, 4);
    EXPECT_EQ(reported, program);
}

} // namespace
} // namespace orvendal
