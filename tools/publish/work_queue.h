#pragma once
// The work of one release shared by a fixed set of threads. A job (one game
// file) runs on one thread from start to end and hands out tasks (a block of
// its gzip copy to compress, a chunk to store) that any thread runs, the
// job's own included while it waits, so that one large file keeps every core
// busy. Tasks run in the order they were handed out and wait for nothing but
// short locks: a job that waits for room or for its tasks always finds a task
// to run or a thread running the one it waits for.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace orvendal::publish {

class WorkQueue {
public:
    // The tasks of one job, for waiting until they have run.
    class Group {
        friend class WorkQueue;
        std::size_t pending_ = 0; // under the queue's lock
    };

    // Tasks handed out may hold `budget` bytes of memory at once (what they
    // were handed out with and have not given back).
    explicit WorkQueue(std::uint64_t budget);

    // Runs job(i) for every i below `jobs`, started in increasing order, and
    // every task they hand out, on `threads` threads: the calling thread alone
    // when `threads` is 1 (then `tick` is never called), otherwise threads of
    // its own while the calling thread calls `tick` about four times a second.
    // Once a job returns false no further job starts. Returns after every
    // job and task has ended: true when every job returned true. Once per
    // queue.
    bool run(std::size_t jobs, std::size_t threads, const std::function<bool(std::size_t)>& job,
             const std::function<void()>& tick);

    // From a job: hands out `task`, which holds `bytes` until it (or whatever
    // it hands them to) gives them back with giveBack(). While more than the
    // budget is held, first runs queued tasks, or waits for running ones.
    void submit(Group& group, std::uint64_t bytes, std::function<void()> task);
    // Any thread: `bytes` of what a task was handed out with are free again.
    void giveBack(std::uint64_t bytes);
    // From a job: runs queued tasks, or waits, until every task of `group`
    // has run.
    void wait(Group& group);

private:
    struct Queued {
        Group* group;
        std::function<void()> task;
    };

    // Runs queued tasks, or waits for a change, until `done` holds; with the
    // lock held.
    template <class Done>
    void helpUntil(std::unique_lock<std::mutex>& lock, const Done& done);
    // Runs the first queued task, unlocking while it runs.
    void runFirst(std::unique_lock<std::mutex>& lock);
    bool work(const std::function<bool(std::size_t)>& job);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> tasks_;
    std::uint64_t budget_;
    std::uint64_t held_ = 0;
    std::size_t jobs_ = 0;
    std::size_t nextJob_ = 0;
    std::size_t runningJobs_ = 0;
    bool stopped_ = false;
};

} // namespace orvendal::publish
