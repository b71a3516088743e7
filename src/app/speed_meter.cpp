#include "app/speed_meter.h"

#include <cmath>

namespace orvendal {
namespace {

constexpr double bytesPerMB = 1048576.0;

} // namespace

void SpeedMeter::restart()
{
    *this = SpeedMeter();
}

std::int64_t SpeedMeter::measuredTime(std::int64_t nowMs)
{
    if (pausedSinceMs_) {
        pausedMs_ += nowMs - *pausedSinceMs_;
        pausedSinceMs_.reset();
    }
    return nowMs - pausedMs_;
}

void SpeedMeter::pause(std::int64_t nowMs)
{
    if (!pausedSinceMs_)
        pausedSinceMs_ = nowMs;
    // What was shown before the pause is no speed of the pause.
    currentSpeed_ = 0;
}

void SpeedMeter::observe(std::int64_t nowMs, std::int64_t measuredBytes)
{
    const std::int64_t now = measuredTime(nowMs);
    if (!points_.empty() && measuredBytes < points_.back().bytes) {
        points_.clear();
        sample_.reset();
        currentSpeed_ = 0;
    }
    if (!sample_) {
        sample_ = Point{now, measuredBytes};
    } else if (now - sample_->timeMs > sampleIntervalMs) {
        currentSpeed_ = static_cast<double>(measuredBytes - sample_->bytes) /
                        (static_cast<double>(now - sample_->timeMs) / 1000.0) / bytesPerMB;
        sample_ = Point{now, measuredBytes};
    }

    // One point per tick would be thousands; one per sample interval is
    // plenty for a window of seconds.
    if (points_.size() >= 2 && now - points_[points_.size() - 2].timeMs < sampleIntervalMs)
        points_.back() = Point{now, measuredBytes};
    else
        points_.push_back(Point{now, measuredBytes});
    // Keep one point at or before the window's start, so the window spans
    // all of its time.
    while (points_.size() > 2 && now - points_[1].timeMs >= windowMs)
        points_.pop_front();
}

std::optional<double> SpeedMeter::windowRate() const
{
    if (points_.size() < 2)
        return std::nullopt;
    // The first point is the phase's start until the window moves on.
    const Point& first = points_.front();
    const Point& last = points_.back();
    if (last.timeMs - first.timeMs < settleMs || last.bytes <= first.bytes)
        return std::nullopt;
    return static_cast<double>(last.bytes - first.bytes) / (static_cast<double>(last.timeMs - first.timeMs) / 1000.0);
}

std::optional<std::int64_t> SpeedMeter::secondsRemaining(std::int64_t bytesLeft) const
{
    const std::optional<double> rate = windowRate();
    if (!rate)
        return std::nullopt;
    if (bytesLeft <= 0)
        return 0;
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(bytesLeft) / *rate));
}

} // namespace orvendal
