#include "work_queue.h"

#include "platform/parallel_work.h"

#include <chrono>

namespace orvendal::publish {

WorkQueue::WorkQueue(std::uint64_t budget) : budget_(budget) {}

bool WorkQueue::run(std::size_t jobs, std::size_t threads, const std::function<bool(std::size_t)>& job,
                    const std::function<void()>& tick)
{
    jobs_ = jobs;
    // Every thread runs the same loop until nothing is left; one thread is
    // enough for everything, since a job runs its own tasks while it waits.
    const bool everyJobDone = platform::forEachIndex(
        threads, threads, [&](std::size_t) { return work(job); }, tick, std::chrono::milliseconds(250));
    return everyJobDone && !stopped_;
}

bool WorkQueue::work(const std::function<bool(std::size_t)>& job)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Tasks first: they free the memory that lets their jobs go on.
        if (!tasks_.empty()) {
            runFirst(lock);
            continue;
        }
        if (nextJob_ < jobs_ && !stopped_) {
            const std::size_t i = nextJob_++;
            ++runningJobs_;
            lock.unlock();
            const bool ok = job(i);
            lock.lock();
            --runningJobs_;
            if (!ok)
                stopped_ = true;
            changed_.notify_all();
            continue;
        }
        // Only jobs hand out tasks, and a job ends after its tasks.
        if (runningJobs_ == 0)
            return true;
        changed_.wait(lock);
    }
}

void WorkQueue::runFirst(std::unique_lock<std::mutex>& lock)
{
    Queued next = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    next.task();
    next.task = nullptr; // what it captured goes before the group hears of it
    lock.lock();
    // Only a job waiting for its group waits for a task's end.
    if (--next.group->pending_ == 0)
        changed_.notify_all();
}

template <class Done>
void WorkQueue::helpUntil(std::unique_lock<std::mutex>& lock, const Done& done)
{
    while (!done()) {
        if (!tasks_.empty())
            runFirst(lock);
        else
            changed_.wait(lock);
    }
    // A wake-up meant for a task may have reached this thread instead.
    if (!tasks_.empty())
        changed_.notify_one();
}

void WorkQueue::submit(Group& group, std::uint64_t bytes, std::function<void()> task)
{
    std::unique_lock lock(mutex_);
    // Below the budget a task always goes out, whatever its size.
    helpUntil(lock, [&] { return held_ < budget_; });
    held_ += bytes;
    ++group.pending_;
    tasks_.push_back({&group, std::move(task)});
    changed_.notify_one();
}

void WorkQueue::giveBack(std::uint64_t bytes)
{
    std::lock_guard lock(mutex_);
    const bool full = held_ >= budget_;
    held_ -= bytes;
    // Jobs wait for room only while the budget is spent.
    if (full && held_ < budget_)
        changed_.notify_all();
}

void WorkQueue::wait(Group& group)
{
    std::unique_lock lock(mutex_);
    helpUntil(lock, [&] { return group.pending_ == 0; });
}

} // namespace orvendal::publish
