/*
 * Runs two tab splitters over tables of lines to pin where they differ: an empty line gives no
 * fields under one and a single empty field under the other.
 */
#include "config/plain_fields.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(SplitTabs, TheFileListsRuleDropsEmptyFields)
{
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // Only tabs separate, so a blank and a trailing carriage return stay in their field.
    const Case cases[] = {
        {"", {}},
        {"\t\t", {}},
        {"a", {"a"}},
        {"a\t\t10", {"a", "10"}},
        {"\ta\t10\t", {"a", "10"}},
        {"a b\tc\r", {"a b", "c\r"}},
        {"1\t2\t3\t4\t5\t6", {"1", "2", "3", "4", "5", "6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitTabsDroppingEmpty(c.line), c.fields) << "line: " << c.line;
}

TEST(SplitTabs, TheStrictRuleKeepsEmptyFieldsForTheReaderToRefuse)
{
    struct Case {
        std::string line;
        std::vector<std::string_view> fields;
    };
    // Fields number one more than the tabs: three tabs in "\ta\t10\t" give four, the first and
    // last empty.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\t\t10", {"a", "", "10"}},
        {"\ta\t10\t", {"", "a", "10", ""}},
        {"a b\tc\r", {"a b", "c\r"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitTabsKeepingEmpty(c.line), c.fields) << "line: " << c.line;
}

} // namespace
} // namespace orvendal
