/*
 * Hands the indices of a batch to worker threads through a shared atomic counter, or loops on the
 * calling thread when runsOnThreads declines. Workers also share a stop flag and, under a mutex,
 * the number still running. The caller waits for that number to reach 0 in slices of `interval`.
 */
#include "platform/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvendal::platform {

bool forEachIndex(std::size_t count, std::size_t threads, const std::function<bool(std::size_t)>& work,
                  const std::function<void()>& meanwhile, std::chrono::milliseconds interval)
{
    if (!runsOnThreads(count, threads)) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!work(i))
                return false;
        }
        return true;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::condition_variable allDone;
    const std::size_t workerCount = std::min(count, threads);
    std::size_t running = workerCount;
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    for (std::size_t w = 0; w < workerCount; ++w) {
        workers.emplace_back([&] {
            // Each worker ends by drawing one index past the range: with count 5 and 3 workers,
            // `next` finishes at 8 unless stopped.
            for (std::size_t i; !stopped && (i = next.fetch_add(1)) < count;) {
                if (!work(i))
                    stopped = true;
            }
            std::lock_guard lock(mutex);
            if (--running == 0)
                allDone.notify_all();
        });
    }
    for (;;) {
        meanwhile();
        std::unique_lock lock(mutex);
        if (allDone.wait_for(lock, interval, [&] { return running == 0; }))
            break;
    }
    // The workers hold this function's locals by reference, so they must end before it returns.
    for (std::thread& worker : workers)
        worker.join();
    meanwhile();
    return !stopped;
}

std::size_t hardwareThreads()
{
    // hardware_concurrency gives 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace orvendal::platform
