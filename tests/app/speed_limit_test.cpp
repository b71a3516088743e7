#include "app/speed_limit.h"

#include <gtest/gtest.h>
#include <string>

namespace orvendal {
namespace {

constexpr std::int64_t MB = 1048576;

// Each click moves to the next limit, round to none after the last; a limit
// from a hand-edited file joins the round at the next choice above it.
TEST(SpeedLimit, ChoicesGoRoundAndTheItemNamesTheOneThatHolds)
{
    struct Case {
        std::int64_t from;
        std::int64_t next;
        std::wstring label; // of `next`
    };
    const Case cases[] = {
        {0, 1 * MB, L"Speed limit: 1 MB/s"},   {1 * MB, 2 * MB, L"Speed limit: 2 MB/s"},
        {2 * MB, 5 * MB, L"Speed limit: 5 MB/s"}, {5 * MB, 10 * MB, L"Speed limit: 10 MB/s"},
        {10 * MB, 25 * MB, L"Speed limit: 25 MB/s"}, {25 * MB, 50 * MB, L"Speed limit: 50 MB/s"},
        {50 * MB, 0, L"Speed limit: none"},       {3 * MB, 5 * MB, L"Speed limit: 5 MB/s"},
        {100 * MB, 0, L"Speed limit: none"},      {-5, 0, L"Speed limit: none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextSpeedLimit(c.from), c.next) << c.from;
        EXPECT_EQ(speedLimitItemLabel(c.next), c.label) << c.from;
    }
    EXPECT_EQ(speedLimitText(MB / 2), L"0.5 MB/s");
    EXPECT_EQ(speedLimitText(1536 * 1024), L"1.5 MB/s");
    EXPECT_EQ(speedLimitText(1000000), L"0.95 MB/s");
}

} // namespace
} // namespace orvendal
