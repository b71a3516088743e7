#pragma once
// A fixed number of turns shared by the threads of a file update.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvendal {

// At most `count` holders at once; take() blocks any thread until a turn is
// free, give() hands one back and wakes a waiter. Never fails.
//
// std::counting_semaphore would do, but libstdc++'s (GCC 12, on Linux and
// mingw alike) can lose a wakeup when a release meets an acquire that just
// saw no turn free: an update then waits for ever with every turn given
// back. A mutex and a condition variable cannot lose one.
class WorkSlots {
public:
    explicit WorkSlots(std::size_t count) : free_(count) {}
    WorkSlots(const WorkSlots&) = delete;
    WorkSlots& operator=(const WorkSlots&) = delete;

    void take()
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return free_ > 0; });
        --free_;
    }

    void give()
    {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
};

} // namespace orvendal
