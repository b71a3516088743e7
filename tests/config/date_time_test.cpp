/*
 * Checks the conversion between RFC 3339 text and Unix seconds in both directions. Tables fix
 * which texts the reader accepts or refuses, then the writer's output is compared with known texts
 * and fed back to the reader.
 */
#include "config/date_time.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvendal {
namespace {

// 2027-01-11T00:00:00Z, as `date -u -d 2027-01-11 +%s` gives it.
constexpr std::int64_t january11 = 1799625600;

TEST(Rfc3339, ReadsEveryFormOfTheDateTimeGrammar)
{
    // An offset is subtracted: 01:30 at +01:30 is midnight UTC, and 19:00 at -05:00 is midnight of
    // the next day. A fraction is cut off, not rounded.
    const struct {
        const char* text;
        std::int64_t seconds;
    } cases[] = {
        {"2027-01-11T00:00:00Z", january11},
        {"2027-01-11t00:00:00z", january11},
        {"2027-01-11T00:00:00.999999Z", january11},
        {"2027-01-11T01:30:00+01:30", january11},
        {"2027-01-10T19:00:00-05:00", january11},
        {"2027-01-11T00:00:00-00:00", january11},
        {"2027-01-10T23:59:60Z", january11}, // a leap second
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2028-02-29T12:00:00Z", 1835438400},
        {"2000-02-29T00:00:00Z", 951782400},
        {"9999-12-31T23:59:59Z", 253402300799},
        {"0000-01-01T00:00:00Z", -62167219200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rfc3339Seconds(c.text), std::optional<std::int64_t>(c.seconds));
    }
}

TEST(Rfc3339, AnythingElseIsUnreadable)
{
    // Near misses of accepted forms: 2100 has no leap day though 2000 has, and second 61 fails
    // though 60 passes.
    for (const char* text : {
             "", "2027-01-11", "2027-01-11T00:00:00", "2027-01-11 00:00:00Z", "2027-01-11T00:00Z",
             " 2027-01-11T00:00:00Z", "2027-01-11T00:00:00Z ", "2027-01-11T00:00:00ZZ", "2027-01-11T00:00:00.Z",
             "2027-01-11T00:00:00+0100", "2027-01-11T00:00:00+01", "2027-01-11T00:00:00+24:00",
             "2027-01-11T00:00:00+01:60", "2027-1-11T00:00:00Z", "27-01-11T00:00:00Z", "2027-13-01T00:00:00Z",
             "2027-00-01T00:00:00Z", "2027-01-00T00:00:00Z", "2027-02-29T00:00:00Z", "2100-02-29T00:00:00Z",
             "2027-04-31T00:00:00Z", "2027-01-11T24:00:00Z", "2027-01-11T00:60:00Z", "2027-01-11T00:00:61Z",
             "2027-01-11T+0:00:00Z", "next week", "1799625600"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rfc3339Seconds(text), std::nullopt);
    }
}

TEST(Rfc3339, WritesUtcThatReadsBack)
{
    EXPECT_EQ(rfc3339Text(january11), "2027-01-11T00:00:00Z");
    EXPECT_EQ(rfc3339Text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(rfc3339Text(-1), "1969-12-31T23:59:59Z");
    // 3723 seconds are 1:02:03, added to noon of the leap day.
    EXPECT_EQ(rfc3339Text(1835438400 + 3723), "2028-02-29T13:02:03Z");
    // Days spread over the years 0 to 9999, leap days and the centuries without one among them.
    for (std::int64_t seconds = -62167219200; seconds < 253402300799; seconds += 86400 * 97 + 3671) {
        // The step also moves the time of day, by 1:01:11 a round. ASSERT stops at the first
        // mismatch, which could otherwise repeat for thousands of rounds.
        ASSERT_EQ(rfc3339Seconds(rfc3339Text(seconds)), std::optional<std::int64_t>(seconds)) << rfc3339Text(seconds);
    }
}

} // namespace
} // namespace orvendal
