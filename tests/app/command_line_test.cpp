#include "app/command_line.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(CommandLine, RecognisesAWordOnlyAsTheWholeCommandLine)
{
    // The command line as the entry hands it over: without the program's
    // path (on Linux the arguments joined by blanks).
    struct Case {
        const wchar_t* commandLine;
        CommandWord expected;
    };
    const Case cases[] = {
        {L"", CommandWord::None},
        {L"-uninstall", CommandWord::Uninstall},
        {L"-ignoreinstances", CommandWord::IgnoreInstances},
        {L"-Uninstall", CommandWord::None},
        {L"-UNINSTALL", CommandWord::None},
        {L"-IgnoreInstances", CommandWord::None},
        {L"-uninstall ", CommandWord::None},
        {L" -uninstall", CommandWord::None},
        {L"\"-uninstall\"", CommandWord::None},
        {L"-uninstall -ignoreinstances", CommandWord::None},
        {L"-ignoreinstances -uninstall", CommandWord::None},
        {L"uninstall", CommandWord::None},
        {L"/uninstall", CommandWord::None},
        {L"-uninstall\t", CommandWord::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognisedCommandWord(c.commandLine), c.expected) << "[" << testing::PrintToString(std::wstring(c.commandLine)) << "]";
}

} // namespace
} // namespace orvendal
