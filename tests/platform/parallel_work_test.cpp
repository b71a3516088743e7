// Handing items of work to threads: every index once, in increasing order,
// and none handed out after a call has said to stop.

#include "platform/parallel_work.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvendal::platform {
namespace {

TEST(ParallelWork, AFalseStopsTheHandingOut)
{
    for (std::size_t threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        constexpr std::size_t count = 10000;
        std::mutex mutex;
        std::vector<std::size_t> begun;
        std::atomic<bool> refused{false};
        int meanwhile = 0;
        const bool all = forEachIndex(
            count, threads,
            [&](std::size_t i) {
                {
                    std::lock_guard lock(mutex);
                    begun.push_back(i);
                }
                if (i == 10) {
                    refused = true;
                    return false;
                }
                // Later calls end only after the stop, so that each thread
                // can take at most one index once it has been said.
                while (i > 10 && !refused)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                return true;
            },
            [&] { ++meanwhile; }, std::chrono::milliseconds(1));
        EXPECT_FALSE(all);
        // Indices 0 to 10, those running beside 10, and one more per thread.
        EXPECT_LE(begun.size(), 11 + 2 * threads);
        if (threads == 1) {
            EXPECT_EQ(begun, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
            EXPECT_EQ(meanwhile, 0);
        } else {
            EXPECT_EQ(std::set<std::size_t>(begun.begin(), begun.end()).size(), begun.size());
            EXPECT_GE(meanwhile, 2);
        }
    }
    EXPECT_TRUE(forEachIndex(
        3, 8, [](std::size_t) { return true; }, [] {}, std::chrono::milliseconds(1)));
    EXPECT_GE(hardwareThreads(), 1u);
}

} // namespace
} // namespace orvendal::platform
