// Reading a branches document: what the menu offers, and the lines it
// passes over.

#include "patcher/branches.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

// Feeds one document of eleven lines through parseBranches; three come back, in document order,
// and each of the other eight breaks one rule.
TEST(Branches, TakesNameTabTitleLinesAndSkipsTheRest)
{
    // The empty name before the first tab is a valid channel, unlike an empty title. For the
    // repeated public-test the first title stays.
    const std::vector<Branch> branches = parseBranches(L"\tLive\r\n"
                                                       L"public-test\tPublic test\n"
                                                       L"no tab here\n"
                                                       L"Upper\tnot a channel name\n"
                                                       L"a/b\tnot one either\n"
                                                       L"empty-title\t\n"
                                                       L"two\ttabs\there\n"
                                                       L"public-test\tlisted again\n"
                                                       L"caf\u00e9\tnot ASCII\n"
                                                       L"\n"
                                                       L"beta\tB\u00eata, last line without its end");
    // Fatal on a mismatch, since the indexing below would run past a shorter vector.
    ASSERT_EQ(branches.size(), 3u);
    EXPECT_EQ(branches[0].channel, "");
    // Equal only if the carriage return went with the line end.
    EXPECT_EQ(branches[0].title, L"Live");
    EXPECT_EQ(branches[1].channel, "public-test");
    EXPECT_EQ(branches[1].title, L"Public test");
    EXPECT_EQ(branches[2].channel, "beta");
    EXPECT_EQ(branches[2].title, L"B\u00eata, last line without its end");
}

} // namespace
} // namespace orvendal
