#pragma once
// The pace of a run's transfers, one for all of them: going or paused, and a
// limit on the download rate of all their bodies together, however many
// streams share the connection. The window thread (or a script's command
// line) sets it; every transfer asks it before it takes a block of a body
// (TransferOptions::pace). A paused transfer ends its request within about a
// second and, once resumed, asks for the rest (Range): nothing is lost.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace orvendal {

// The arithmetic of a rate limit, on a clock the caller passes. Pure; one
// thread at a time.
class RateLimiter {
public:
    // Bytes taken ahead of the rate at most: this many milliseconds' worth.
    static constexpr std::int64_t burstMs = 200;

    // No limit for 0 or less.
    explicit RateLimiter(std::int64_t bytesPerSecond = 0) : rate_(bytesPerSecond) {}

    std::int64_t rate() const { return rate_; }

    // `bytes` ask to be taken at `nowMs`: the milliseconds to wait first
    // (0 without a limit). Whatever the takers and however they interleave,
    // the bytes admitted by any moment T stay within rate × (T − first
    // admission + burstMs) plus the last take.
    std::int64_t admit(std::int64_t nowMs, std::int64_t bytes);

private:
    std::int64_t rate_;
    // When what was admitted so far would have been taken at the rate
    // exactly; nothing yet before the first admission.
    double dueMs_ = 0;
    bool started_ = false;
};

class TransferPace {
public:
    // Bytes per second for all transfers together; 0 or less: none. A new
    // limit counts from now.
    void setLimit(std::int64_t bytesPerSecond);
    std::int64_t limit() const;

    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // A block of `bytes` arrived: waits as the limit asks, on `clock`
    // (milliseconds of a monotonic clock), in slices of at most 100 ms.
    // Returns early, false, once `interrupted` says so (a stop, a pause).
    bool admit(std::int64_t bytes, const std::function<std::int64_t()>& clock,
               const std::function<bool()>& interrupted);

    // Waits while paused; false once `stop` (may be null) is set.
    bool awaitGoing(const std::atomic<bool>* stop) const;

private:
    mutable std::mutex mutex_;
    RateLimiter limiter_;
    std::atomic<bool> paused_{false};
};

} // namespace orvendal
