#include "app/command_line.h"

#include <gtest/gtest.h>
#include <vector>

namespace orvendal {
namespace {

TEST(CommandLine, RecognisesAWordOnlyAsTheWholeCommandLine)
{
    struct Case {
        std::vector<const char*> arguments; // after the program name
        CommandWord expected;
    };
    const Case cases[] = {
        {{}, CommandWord::None},
        {{"-uninstall"}, CommandWord::Uninstall},
        {{"-ignoreinstances"}, CommandWord::IgnoreInstances},
        {{"-Uninstall"}, CommandWord::None},
        {{"-UNINSTALL"}, CommandWord::None},
        {{"-IgnoreInstances"}, CommandWord::None},
        {{"-uninstall "}, CommandWord::None},
        {{" -uninstall"}, CommandWord::None},
        {{"-uninstall -ignoreinstances"}, CommandWord::None},
        {{"-uninstall", "-ignoreinstances"}, CommandWord::None},
        {{"-ignoreinstances", "-uninstall"}, CommandWord::None},
        {{"-uninstall", ""}, CommandWord::None},
        {{"uninstall"}, CommandWord::None},
        {{"/uninstall"}, CommandWord::None},
        {{""}, CommandWord::None},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Orvendal.exe"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(nullptr);
        std::string shown;
        for (const char* a : c.arguments)
            shown += std::string("[") + a + "]";
        EXPECT_EQ(recognisedCommandWord(static_cast<int>(argv.size() - 1), argv.data()), c.expected) << shown;
    }
}

} // namespace
} // namespace orvendal
