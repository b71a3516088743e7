// The speed and the time left the bars show, from sequences of byte counts
// at given moments (the meter takes its clock from the caller).

#include "app/speed_meter.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace orvendal {
namespace {

constexpr std::int64_t MB = 1048576;

// One tick: the moment, the bytes done so far, or a paused tick.
struct Step {
    std::int64_t ms;
    std::int64_t bytes;
    bool paused = false;
};

// Ticks every 100 ms from `fromMs` up to and including `toMs`, the bytes
// growing at `bytesPerSecond` from `startBytes`.
std::vector<Step> steady(std::int64_t fromMs, std::int64_t toMs, std::int64_t startBytes, std::int64_t bytesPerSecond)
{
    std::vector<Step> steps;
    for (std::int64_t t = fromMs; t <= toMs; t += 100)
        steps.push_back({t, startBytes + bytesPerSecond * (t - fromMs) / 1000});
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Step> pausedFor(std::int64_t fromMs, std::int64_t toMs, std::int64_t bytes)
{
    std::vector<Step> steps;
    for (std::int64_t t = fromMs; t <= toMs; t += 100)
        steps.push_back({t, bytes, true});
    return steps;
}

SpeedMeter measured(const std::vector<Step>& steps)
{
    SpeedMeter meter;
    for (const Step& step : steps) {
        if (step.paused)
            meter.pause(step.ms);
        else
            meter.observe(step.ms, step.bytes);
    }
    return meter;
}

TEST(SpeedMeter, TimeLeftFollowsTheRecentRateOfThisPhase)
{
    struct Case {
        std::string what;
        std::vector<Step> steps;
        std::int64_t bytesLeft;
        std::optional<std::int64_t> seconds; // nullopt: not known yet; within a second
        double speed;                        // MB/s beside the file
    };
    const std::vector<Case> cases = {
        {"nothing measured", {}, 10 * MB, std::nullopt, 0.0},
        // Two seconds at 2 MB/s: too early to say, though the speed shows.
        {"too early", steady(5000, 7000, 0, 2 * MB), 100 * MB, std::nullopt, 2.0},
        {"settled", steady(5000, 8000, 0, 2 * MB), 100 * MB, 50, 2.0},
        // A small update done within the first second says no time at all.
        {"done at once", steady(5000, 5700, 0, 3 * MB), 0, std::nullopt, 3.0},
        // The last bytes never read as no time; none left reads as none.
        {"last bytes", steady(0, 4000, 0, 1 * MB), 1, 1, 1.0},
        {"nothing left", steady(0, 4000, 0, 1 * MB), 0, 0, 1.0},
        // A burst of 40 MB in the first half second, then 1 MB/s: ten
        // seconds later the burst is forgotten.
        {"burst forgotten", std::vector<Step>{{0, 0}, {500, 40 * MB}} + steady(600, 12000, 40 * MB, 1 * MB), 60 * MB,
         60, 1.0},
        // Nothing arrives for 4 s after 10 s at 4 MB/s: the rate over the
        // last 10 s falls to 6 s' worth, the time left grows.
        {"stall counts as time", steady(0, 10000, 0, 4 * MB) + steady(10100, 14000, 40 * MB, 0), 24 * MB, 10, 0.0},
        // Nothing at all in the whole window: no rate to tell.
        {"long stall", steady(0, 5000, 0, 4 * MB) + steady(5100, 16000, 20 * MB, 0), 24 * MB, std::nullopt, 0.0},
        // Five minutes paused between two stretches at 2 MB/s: the pause is
        // neither waiting nor a rate; the estimate is that of before.
        {"pause left out",
         steady(0, 6000, 0, 2 * MB) + pausedFor(6100, 306000, 12 * MB) + steady(306100, 308000, 12 * MB + MB / 5, 2 * MB),
         40 * MB, 20, 2.0},
        {"while paused", steady(0, 6000, 0, 2 * MB) + pausedFor(6100, 9000, 12 * MB), 40 * MB, 20, 0.0},
        // The count fell: a new phase, measured from its own start.
        {"count fell", steady(0, 8000, 0, 8 * MB) + steady(8100, 10000, 0, 1 * MB), 10 * MB, std::nullopt, 1.0},
        {"new phase settled", steady(0, 8000, 0, 8 * MB) + steady(8100, 12000, 0, 1 * MB), 10 * MB, 10, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpeedMeter meter = measured(c.steps);
        const std::optional<std::int64_t> seconds = meter.secondsRemaining(c.bytesLeft);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        // Whole seconds rounded up from byte counts cut to whole bytes.
        if (seconds) {
            EXPECT_NEAR(static_cast<double>(*seconds), static_cast<double>(*c.seconds), 1.0);
        }
        EXPECT_NEAR(meter.currentSpeed(), c.speed, 0.05);
    }
}

// The speed beside the file is sampled at most twice a second and drops to
// nothing within a second when the bytes stop.
TEST(SpeedMeter, SpeedIsSampledTwiceASecondAndShowsAStall)
{
    SpeedMeter meter;
    meter.observe(10'000, 5 * MB); // the first moment has nothing to measure from
    EXPECT_EQ(meter.currentSpeed(), 0.0);
    meter.observe(11'000, 7 * MB);
    EXPECT_DOUBLE_EQ(meter.currentSpeed(), 2.0);
    meter.observe(11'500, 9 * MB); // within 500 ms of the last sample: none
    EXPECT_DOUBLE_EQ(meter.currentSpeed(), 2.0);
    meter.observe(11'501, 9 * MB);
    EXPECT_DOUBLE_EQ(meter.currentSpeed(), 2.0 * 1000.0 / 501.0);
    meter.observe(12'002, 9 * MB);
    EXPECT_EQ(meter.currentSpeed(), 0.0);

    // A new run forgets what the last one measured.
    meter.restart();
    EXPECT_EQ(meter.currentSpeed(), 0.0);
    EXPECT_EQ(meter.secondsRemaining(MB), std::nullopt);
}

} // namespace
} // namespace orvendal
