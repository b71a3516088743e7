/*
 * Hands out indices to worker threads through one atomic counter, while the calling thread waits
 * for the running count to reach zero.
 */
#include "parallel_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvendal::publish {

bool runInParallel(std::size_t count, const std::function<bool(std::size_t)>& task,
                   const std::function<void()>& tick)
{
    // hardware_concurrency may return 0, hence the floor of one; a count of 0 starts no worker and
    // the wait below ends at once.
    std::size_t workers = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = workers;

    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count && !failed; i = next++) {
                if (!task(i))
                    failed = true;
            }
            // Changed under the mutex, so that the waiting thread cannot miss the last
            // notification.
            std::lock_guard lock(mutex);
            --running;
            ended.notify_one();
        });
    }
    {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(250), [&] { return running == 0; })) {
            // With the mutex released, a slow tick does not hold up workers that are ending.
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

} // namespace orvendal::publish
