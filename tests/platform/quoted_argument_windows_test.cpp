// Windows command lines: every argument the launcher hands to a program it
// starts comes back unchanged from the system's own parser.

#include "platform/win32/quoted_argument.h"

#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

namespace orvendal {
namespace {

// What CommandLineToArgvW makes of `line`, the program's name left out.
std::vector<std::wstring> parsed(const std::wstring& line)
{
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> arguments;
    if (!words)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(words[i]);
    ::LocalFree(words);
    return arguments;
}

TEST(QuotedArgument, TheSystemsParserGivesEachArgumentBack)
{
    const std::vector<std::wstring> cases = {
        L"-ignoreinstances",
        L"",
        L"with space",
        L"tab\there",
        L"line\nend",
        L"quote\"inside",
        L"\"",
        L"\"\"",
        L"ends with a quote\"",
        L"trailing\\",
        L"trailing\\\\",
        L"C:\\Program Files\\Game\\",
        L"back\\slash\\\"quote",
        L"\\\\server\\share\\dir name",
        L"\\\"",
        L"%PATH% & | < > ^",
        L"\u00e4\u00f6\u00fc \u2603 \U0001d11e",
    };
    for (const std::wstring& argument : cases) {
        SCOPED_TRACE(platform::toUtf8(argument));
        EXPECT_EQ(parsed(L"program.exe " + platform::quotedArgument(argument)), std::vector<std::wstring>{argument});
    }

    // All of them on one command line, as quotedArguments joins them.
    std::vector<std::string> utf8;
    for (const std::wstring& argument : cases)
        utf8.push_back(platform::toUtf8(argument));
    EXPECT_EQ(parsed(L"program.exe " + platform::quotedArguments(utf8)), cases);
}

} // namespace
} // namespace orvendal
