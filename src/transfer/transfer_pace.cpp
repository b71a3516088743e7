/*
 * Holds all transfers to one rate by booking each block on a shared timeline. The booking happens
 * under the lock, the waiting outside it, so that one waiting transfer does not hold up the
 * others. Waits are sliced so that a stop or pause is noticed soon.
 */
#include "transfer/transfer_pace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace orvendal {
namespace {

constexpr std::int64_t waitSliceMs = 100;

} // namespace

std::int64_t RateLimiter::admit(std::int64_t nowMs, std::int64_t bytes)
{
    if (rate_ <= 0)
        return 0;
    const auto now = static_cast<double>(nowMs);
    // An idle limiter keeps no credit beyond the burst: a transfer that
    // waited does not come back at many times the rate.
    if (!started_ || dueMs_ < now)
        dueMs_ = now;
    started_ = true;
    // At 1000 bytes per second, 500 bytes at time 0 pass at once and move dueMs_ to 500; another
    // 500 then wait until 300.
    const double admittedAt = std::max(now, dueMs_ - static_cast<double>(burstMs));
    dueMs_ += static_cast<double>(bytes) * 1000.0 / static_cast<double>(rate_);
    return static_cast<std::int64_t>(std::ceil(admittedAt - now));
}

void TransferPace::setLimit(std::int64_t bytesPerSecond)
{
    std::lock_guard lock(mutex_);
    limiter_ = RateLimiter(bytesPerSecond);
}

std::int64_t TransferPace::limit() const
{
    std::lock_guard lock(mutex_);
    return limiter_.rate();
}

bool TransferPace::admit(std::int64_t bytes, const std::function<std::int64_t()>& clock,
                         const std::function<bool()>& interrupted)
{
    std::int64_t waitMs = 0;
    const std::int64_t start = clock();
    {
        std::lock_guard lock(mutex_);
        waitMs = limiter_.admit(start, bytes);
    }
    for (;;) {
        // An interrupted block stays booked: its bytes still delay later ones.
        if (interrupted())
            return false;
        const std::int64_t left = start + waitMs - clock();
        if (left <= 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, waitSliceMs)));
    }
}

bool TransferPace::awaitGoing(const std::atomic<bool>* stop) const
{
    while (paused_) {
        if (stop && stop->load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitSliceMs));
    }
    // Also catches a stop set while nothing was paused.
    return !(stop && stop->load());
}

} // namespace orvendal
