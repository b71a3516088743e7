// Channel names and the folders they name: one folder of a URL, alike on
// every system.

#include "settings/channel.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(Channel, NamesAreOneSafeFolder)
{
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"linux", true},  {"public-test", true}, {"b2", true},     {std::string(32, 'z'), true},
        {"", false},      {std::string(33, 'z'), false},          {"Linux", false}, {"a/b", false},
        {"a\\b", false},  {"..", false},         {"a b", false},  {"a_b", false},   {"caf\xC3\xA9", false},
        {"a%2Fb", false}, {"a?b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isChannelName(c.name), c.valid) << c.name;
}

} // namespace
} // namespace orvendal
