/*
 * Converts between lifetimes, instants and the text forms used for them. A lifetime is parsed into
 * seconds, added to the current time by expiryAfter and written as UTC text; parseRfc3339 goes the
 * other way. Times are whole seconds since the Unix epoch throughout.
 */
#include "expiry.h"

#include "config/date_time.h"

#include <chrono>

namespace orvendal::publish {
namespace chrono = std::chrono;
namespace {

// The last second the form "YYYY-...Z" can hold: 9999-12-31T23:59:59Z.
constexpr std::int64_t lastWritableSecond = 253402300799;

} // namespace

Result<std::int64_t> parseLifetime(std::string_view option, std::string_view text)
{
    auto bad = [&] {
        return Failure{ExitCode::Usage, "option '--" + std::string(option) + "': '" + std::string(text) +
                                            "' is not a lifetime: a whole number above 0 and a unit, d, h, m or s "
                                            "(7d, 36h, 90m, 600s)"};
    };
    // Eleven characters leave at most ten digits before the unit. Even 9999999999d is about 8.6 *
    // 10^14 seconds, so neither count nor the product can overflow 64 bits.
    if (text.size() < 2 || text.size() > 11)
        return bad();
    std::int64_t unit = 0;
    switch (text.back()) {
    case 'd':
        unit = 86400;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'm':
        unit = 60;
        break;
    case 's':
        unit = 1;
        break;
    default:
        return bad();
    }
    std::int64_t count = 0;
    for (char c : text.substr(0, text.size() - 1)) {
        if (c < '0' || c > '9')
            return bad();
        count = count * 10 + (c - '0');
    }
    if (count == 0)
        return bad();
    // "7d" gives 7 * 86400 = 604800, and "90m" gives 90 * 60 = 5400.
    return count * unit;
}

std::optional<std::string> formatUtcTime(std::int64_t seconds)
{
    if (seconds < 0 || seconds > lastWritableSecond)
        return std::nullopt;
    return rfc3339Text(seconds);
}

std::optional<Rfc3339Time> parseRfc3339(std::string_view text)
{
    // The launcher's own reader, so that verify accepts exactly what launchers accept.
    const std::optional<std::int64_t> seconds = rfc3339Seconds(text);
    if (!seconds)
        return std::nullopt;
    // Only the letter sets utc: "+00:00" names the same instant as "Z" but leaves it false.
    return Rfc3339Time{*seconds, text.back() == 'Z' || text.back() == 'z'};
}

std::int64_t utcNow()
{
    return chrono::duration_cast<chrono::seconds>(chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> expiryAfter(std::int64_t now, std::int64_t lifetime)
{
    // Comparing with the room left before the limit avoids forming now + lifetime first, which
    // could overflow for a huge lifetime.
    if (lifetime > lastWritableSecond - now)
        return std::nullopt;
    return formatUtcTime(now + lifetime);
}

std::string describeSpan(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = -seconds;
    // Each remainder drops the larger units: 273600 s is 3 days with 14400 s left, hence "3 d 4
    // h". Only the two largest units are shown and the rest is cut off, not rounded.
    const std::int64_t days = seconds / 86400, hours = seconds % 86400 / 3600, minutes = seconds % 3600 / 60;
    if (days > 0)
        return std::to_string(days) + " d " + std::to_string(hours) + " h";
    if (hours > 0)
        return std::to_string(hours) + " h " + std::to_string(minutes) + " min";
    if (minutes > 0)
        return std::to_string(minutes) + " min";
    return std::to_string(seconds) + " s";
}

} // namespace orvendal::publish
