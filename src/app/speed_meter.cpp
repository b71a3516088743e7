#include "app/speed_meter.h"

namespace orvendal {

void SpeedMeter::restart()
{
    sampleTimeMs_ = 0;
    currentSpeed_ = 0;
    sampleBytes_ = 0;
}

void SpeedMeter::observe(std::int64_t nowMs, std::int64_t measuredBytes)
{
    const std::int64_t elapsedMs = nowMs - sampleTimeMs_;
    if (elapsedMs <= sampleIntervalMs)
        return;
    const bool first = sampleTimeMs_ == 0;
    sampleTimeMs_ = nowMs;
    if (measuredBytes > sampleBytes_) {
        currentSpeed_ = first ? 0.0
                              : static_cast<double>(measuredBytes - sampleBytes_) /
                                    (static_cast<double>(elapsedMs) / 1000.0) / 1048576.0;
        history_.push_back(currentSpeed_);
        if (history_.size() > historyLength)
            history_.erase(history_.begin());
    }
    sampleBytes_ = measuredBytes;
}

} // namespace orvendal
