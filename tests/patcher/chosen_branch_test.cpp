// The branch the player chose, as the program directory keeps it.

#include "patcher/chosen_branch.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(ChosenBranch, KeptAndReadBack)
{
    for (const std::string channel : {"public-test", ""}) {
        test::TempDir dir;
        ASSERT_TRUE(chooseBranch(dir.wide(), channel));
        EXPECT_EQ(dir.read("branch.txt"), channel + "\n");
        EXPECT_EQ(chosenBranch(dir.wide()), channel);
    }
}

// What is no choice this launcher wrote chooses nothing: the build's channel
// is read.
TEST(ChosenBranch, AnythingElseChoosesNothing)
{
    EXPECT_EQ(chosenBranch(test::TempDir().wide()), std::nullopt);
    const struct {
        std::string content;
        std::optional<std::string> chosen;
    } cases[] = {
        {"beta", "beta"},          {"beta\r\n", "beta"},          {"\n", ""},
        {"", ""},                  {"Beta\n", std::nullopt},      {"../x\n", std::nullopt},
        {"beta\nmore\n", std::nullopt}, {std::string(33, 'a') + "\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.write("branch.txt", c.content);
        EXPECT_EQ(chosenBranch(dir.wide()), c.chosen) << c.content;
    }
}

} // namespace
} // namespace orvendal
