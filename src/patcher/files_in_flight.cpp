/*
 * Lets the window follow one file while several are worked on. Each worker writes progress into
 * its own slot, whose state goes from waiting to started to done, and publish() copies one slot
 * into the Patcher's fields. With one file at a time there are no slots, and progress goes
 * straight to those fields.
 */
#include "patcher/files_in_flight.h"

#include "patcher/patcher.h"
#include "platform/parallel_work.h"

#include <algorithm>
#include <chrono>

namespace orvendal {

namespace {
constexpr int waiting = 0;
constexpr int started = 1;
constexpr int done = 2;
} // namespace

struct FilesInFlight::Slot {
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::int64_t> maximum{0};
    std::atomic<std::int32_t> retrySeconds{0};
    std::wstring name; // written before `state` becomes started, never after
    std::atomic<int> state{waiting};
};

FilesInFlight::FilesInFlight(Patcher& patcher, std::size_t count, bool concurrent)
    : patcher_(patcher), count_(count), concurrent_(concurrent),
      slots_(concurrent ? std::make_unique<Slot[]>(count) : nullptr)
{
}

FilesInFlight::~FilesInFlight() = default;

FileProgress FilesInFlight::start(std::size_t index, std::wstring name, std::int64_t maximum)
{
    if (!concurrent_) {
        patcher_.fileProgress = 0;
        patcher_.fileProgressMax = maximum;
        patcher_.fileRetrySeconds = 0;
        patcher_.currentFile.set(std::move(name));
        return {&patcher_.fileProgress, &patcher_.fileProgressMax, &patcher_.fileRetrySeconds};
    }
    Slot& slot = slots_[index];
    slot.bytes = 0;
    slot.maximum = maximum;
    slot.retrySeconds = 0;
    slot.name = std::move(name);
    // The release store pairs with the acquire loads in publish(): a reader that sees the slot
    // started also sees its whole name.
    slot.state.store(started, std::memory_order_release);
    return {&slot.bytes, &slot.maximum, &slot.retrySeconds};
}

void FilesInFlight::finish(std::size_t index)
{
    if (concurrent_)
        slots_[index].state.store(done, std::memory_order_release);
}

bool FilesInFlight::finished(std::size_t index) const
{
    // Stays false when files go one at a time, so a caller must not wait on it then.
    return concurrent_ && slots_[index].state.load(std::memory_order_acquire) == done;
}

void FilesInFlight::publish()
{
    if (!concurrent_ || count_ == 0)
        return;
    // Only moves forward: with files 0 and 2 done and 1 running it stops at 1, then passes 2 as
    // well once 1 is done.
    while (earliest_ < count_ && slots_[earliest_].state.load(std::memory_order_acquire) == done)
        ++earliest_;
    // Once all are done, earliest_ equals count_, one past the last slot.
    const std::size_t shown = std::min(earliest_, count_ - 1);
    const Slot& slot = slots_[shown];
    if (slot.state.load(std::memory_order_acquire) == waiting)
        return; // about to be started; keep showing the last one
    if (shown != shown_) {
        patcher_.currentFile.set(slot.name);
        shown_ = shown;
    }
    patcher_.fileProgressMax = slot.maximum.load();
    patcher_.fileProgress = slot.bytes.load();
    patcher_.fileRetrySeconds = slot.retrySeconds.load();
}

void forEachConcurrently(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                         const std::function<void()>& meanwhile)
{
    // A negative thread count becomes 0 before the cast, which would otherwise make it huge.
    platform::forEachIndex(
        count, static_cast<std::size_t>(std::max(threads, 0)),
        [&](std::size_t i) {
            work(i);
            return true;
        },
        meanwhile, std::chrono::milliseconds(10));
}

} // namespace orvendal
