#pragma once
// The transfer speed the progress bars show: sampled from a byte count at
// most every 500 ms, the last 100 samples kept for the time left. Pure; one
// thread at a time (the window thread's tick).

#include <cstdint>
#include <span>
#include <vector>

namespace orvendal {

class SpeedMeter {
public:
    static constexpr std::int64_t sampleIntervalMs = 500;
    static constexpr std::size_t historyLength = 100;

    // A new run: no sample time, no speed, no bytes. The history stays.
    void restart();
    // The bar moved at `nowMs` (a steady clock) with `measuredBytes` done:
    // when more than 500 ms passed since the last sample, a new one. Its
    // speed (MB/s of 1,048,576 bytes) joins the history when the bytes grew;
    // the first sample of a run has no earlier moment to measure from and
    // counts as 0.
    void observe(std::int64_t nowMs, std::int64_t measuredBytes);

    double currentSpeed() const { return currentSpeed_; }
    // Oldest first, at most historyLength.
    std::span<const double> history() const { return history_; }

private:
    std::int64_t sampleTimeMs_ = 0;
    std::int64_t sampleBytes_ = 0;
    double currentSpeed_ = 0;
    std::vector<double> history_;
};

} // namespace orvendal
