// The arithmetic of the shared rate limit on an injected clock, and what a
// pause does to a waiting block.

#include "transfer/transfer_pace.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvendal {
namespace {

constexpr std::int64_t MB = 1048576;

// Takers that each take a block, wait what the limiter says, and take the
// next, interleaved by their own moments as threads would be.
struct Simulation {
    std::int64_t rate;
    int takers;
    std::int64_t block;
    std::int64_t durationMs;
};

// Bytes admitted within the first `durationMs` (from the first admission).
std::int64_t admittedWithin(const Simulation& s)
{
    RateLimiter limiter(s.rate);
    std::vector<std::int64_t> next(static_cast<std::size_t>(s.takers), 0);
    std::int64_t admitted = 0;
    for (;;) {
        auto taker = std::min_element(next.begin(), next.end());
        const std::int64_t now = *taker;
        const std::int64_t at = now + limiter.admit(now, s.block);
        if (at > s.durationMs)
            return admitted;
        admitted += s.block;
        *taker = at;
    }
}

TEST(RateLimiter, AllTakersTogetherStayWithinTheRate)
{
    const Simulation cases[] = {
        // 2 MB/s over 20 s: one stream, eight streams of an HTTP/2
        // connection in blocks of 16 KiB, and of 256 KiB as a backend holds.
        {2 * MB, 1, 16 * 1024, 20000},
        {2 * MB, 8, 16 * 1024, 20000},
        {2 * MB, 8, 256 * 1024, 20000},
        {1 * MB, 4, 1000, 20000},
        {50 * MB, 8, 256 * 1024, 20000},
        // Blocks larger than a second's worth still average out.
        {100 * 1024, 2, 256 * 1024, 20000},
    };
    for (const Simulation& s : cases) {
        SCOPED_TRACE(std::to_string(s.rate) + " B/s, " + std::to_string(s.takers) + " takers of " +
                     std::to_string(s.block));
        const std::int64_t admitted = admittedWithin(s);
        const double expected = static_cast<double>(s.rate) * static_cast<double>(s.durationMs) / 1000.0;
        // Within 10 %; and never above the rate by more than the burst and
        // the last block.
        EXPECT_NEAR(static_cast<double>(admitted), expected, expected * 0.1);
        EXPECT_LE(admitted, s.rate * (s.durationMs + RateLimiter::burstMs) / 1000 + s.block);
    }
}

TEST(RateLimiter, BurstAndIdleCredit)
{
    // 1000 bytes a second: 200 ms of credit, no more, whenever it starts.
    RateLimiter limiter(1000);
    EXPECT_EQ(limiter.admit(5000, 100), 0);
    EXPECT_EQ(limiter.admit(5000, 100), 0);
    EXPECT_EQ(limiter.admit(5000, 100), 0);
    EXPECT_EQ(limiter.admit(5000, 100), 100);
    EXPECT_EQ(limiter.admit(5000, 100), 200);
    // Ten idle seconds later the credit is the burst again, not ten seconds' worth.
    EXPECT_EQ(limiter.admit(15000, 200), 0);
    EXPECT_EQ(limiter.admit(15000, 100), 0);
    EXPECT_EQ(limiter.admit(15000, 100), 100);

    // No limit: no wait, whatever is taken.
    RateLimiter none;
    EXPECT_EQ(none.admit(0, 1000 * MB), 0);
    EXPECT_EQ(none.admit(0, 1000 * MB), 0);
}

TEST(TransferPace, AWaitingBlockGivesWayToAPauseAndANewLimitCountsFromNow)
{
    TransferPace pace;
    std::int64_t now = 0;
    // The clock moves only as the pace sleeps through its slices.
    auto clock = [&] { return now += 50; };
    pace.setLimit(1000);
    EXPECT_EQ(pace.limit(), 1000);
    // Within the credit: at once.
    EXPECT_TRUE(pace.admit(200, clock, [] { return false; }));
    EXPECT_TRUE(pace.admit(500, clock, [] { return false; }));
    EXPECT_LE(now, 250);
    // Beyond it the block waits its turn: 700 bytes taken by 150 ms, less
    // 200 ms of credit.
    const std::int64_t before = now;
    EXPECT_TRUE(pace.admit(500, clock, [] { return false; }));
    EXPECT_GE(now - before, 300);

    int asked = 0;
    EXPECT_FALSE(pace.admit(5000, clock, [&] { return ++asked > 2; }));

    pace.setLimit(0);
    EXPECT_TRUE(pace.admit(100 * MB, clock, [] { return false; }));
    std::atomic<bool> stop{true};
    pace.setPaused(true);
    EXPECT_FALSE(pace.awaitGoing(&stop));
    pace.setPaused(false);
    stop = false;
    EXPECT_TRUE(pace.awaitGoing(&stop));
}

} // namespace
} // namespace orvendal
