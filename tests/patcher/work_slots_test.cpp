// Turns handed between many threads at once: never more holders than turns,
// and no thread left waiting once every turn is back.

#include "patcher/work_slots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orvendal::test {
namespace {

TEST(WorkSlots, ManyThreadsTakingAndGivingNeverExceedTheTurnsAndAllFinish)
{
    // A library semaphore that loses a wakeup hangs here within a few
    // thousand rounds; these finish in well under a second.
    for (const std::size_t turns : {1u, 2u, 8u}) {
        SCOPED_TRACE(turns);
        WorkSlots slots(turns);
        std::atomic<int> holding{0};
        std::atomic<int> mostHeld{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 24; ++t)
            threads.emplace_back([&] {
                for (int round = 0; round < 5000; ++round) {
                    slots.take();
                    const int now = ++holding;
                    int seen = mostHeld.load();
                    while (now > seen && !mostHeld.compare_exchange_weak(seen, now)) {
                    }
                    --holding;
                    slots.give();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_LE(mostHeld.load(), static_cast<int>(turns));
        EXPECT_EQ(holding.load(), 0);
    }
}

} // namespace
} // namespace orvendal::test
