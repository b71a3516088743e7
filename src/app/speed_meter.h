#pragma once
// The transfer speed and the time left the progress bars show, measured from
// the byte count of the current phase of this run only. Pure (the caller
// passes a steady clock's milliseconds); one thread at a time (the window
// thread's tick).
//
// Two measures: the speed shown beside the file is that of the last sample
// interval (about half a second), so a stall shows as 0.00 within a second;
// the time left uses the rate over a sliding window of a few seconds, so an
// early burst (many small files at once) is forgotten within seconds, and
// time in which nothing arrives counts as time (the rate falls while the
// bytes stand). A pause is not waiting: paused time is left out of both, so
// the estimate after Resume is that of the transfer before the pause.

#include <cstdint>
#include <deque>
#include <optional>

namespace orvendal {

class SpeedMeter {
public:
    static constexpr std::int64_t sampleIntervalMs = 500;
    // The time left follows the rate of this much of the past.
    static constexpr std::int64_t windowMs = 10000;
    // No time left until the phase has been measured this long: the first
    // second of a transfer (connections opening, the first small files at
    // once) says nothing about the rest.
    static constexpr std::int64_t settleMs = 3000;

    // A new run or a new phase: nothing measured, nothing known.
    void restart();
    // Work is measured at `nowMs` with `measuredBytes` done so far in the
    // phase; call it on every tick that shows progress, whether the bytes
    // moved or not. A count that falls (the phase began again) starts the
    // measure again.
    void observe(std::int64_t nowMs, std::int64_t measuredBytes);
    // The run is paused at `nowMs`: the time until the next observe does not
    // count. Call it on every tick of the pause (the first one counts).
    void pause(std::int64_t nowMs);

    // MB/s (of 1,048,576 bytes) over the last sample interval; 0 until two
    // samples were taken.
    double currentSpeed() const { return currentSpeed_; }
    // Bytes per second over the window; nullopt until the phase has been
    // measured for settleMs, or while nothing arrived in the whole window.
    std::optional<double> windowRate() const;
    // Whole seconds for `bytesLeft` at windowRate (rounded up, so the last
    // bytes never read as 0 s); nullopt while the rate is unknown.
    std::optional<std::int64_t> secondsRemaining(std::int64_t bytesLeft) const;

private:
    struct Point {
        std::int64_t timeMs; // measured time: the clock less the paused time
        std::int64_t bytes;
    };

    std::int64_t measuredTime(std::int64_t nowMs);

    std::deque<Point> points_;
    std::int64_t pausedMs_ = 0;
    std::optional<std::int64_t> pausedSinceMs_;
    std::optional<Point> sample_;
    double currentSpeed_ = 0;
};

} // namespace orvendal
