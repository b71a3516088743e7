#include "expiry.h"

#include <chrono>
#include <cstdio>

namespace orvendal::publish {
namespace chrono = std::chrono;
namespace {

// The last second the form "YYYY-...Z" can hold: 9999-12-31T23:59:59Z.
constexpr std::int64_t lastWritableSecond = 253402300799;

// The value of `count` decimal digits at `at`; nullopt when any is no digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

Result<std::int64_t> parseLifetime(std::string_view option, std::string_view text)
{
    auto bad = [&] {
        return Failure{ExitCode::Usage, "option '--" + std::string(option) + "': '" + std::string(text) +
                                            "' is not a lifetime: a whole number above 0 and a unit, d, h, m or s "
                                            "(7d, 36h, 90m, 600s)"};
    };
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
    return count * unit;
}

std::optional<std::string> formatUtcTime(std::int64_t seconds)
{
    if (seconds < 0 || seconds > lastWritableSecond)
        return std::nullopt;
    const chrono::sys_seconds time{chrono::seconds(seconds)};
    const chrono::sys_days day = chrono::floor<chrono::days>(time);
    const chrono::year_month_day date(day);
    const chrono::hh_mm_ss clock(time - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return std::string(text);
}

std::optional<Rfc3339Time> parseRfc3339(std::string_view text)
{
    // full-date "T" partial-time time-offset: YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const std::optional<int> year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2),
                             hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    std::size_t at = 19;
    if (text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return std::nullopt;
    }
    Rfc3339Time time;
    std::int64_t offset = 0;
    if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        time.utc = true;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const std::optional<int> offsetHour = digits(text, at + 1, 2), offsetMinute = digits(text, at + 4, 2);
        if (!offsetHour || !offsetMinute || *offsetHour > 23 || *offsetMinute > 59)
            return std::nullopt;
        offset = (*offsetHour * 60 + *offsetMinute) * 60;
        if (text[at] == '-')
            offset = -offset;
    } else {
        return std::nullopt;
    }
    const chrono::year_month_day date{chrono::year(*year), chrono::month(static_cast<unsigned>(*month)),
                                      chrono::day(static_cast<unsigned>(*day))};
    // Second 60 is a leap second, which the RFC allows at the end of a minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const chrono::sys_seconds local =
        chrono::sys_days(date) + chrono::hours(*hour) + chrono::minutes(*minute) + chrono::seconds(*second);
    time.seconds = static_cast<std::int64_t>(local.time_since_epoch().count()) - offset;
    return time;
}

std::int64_t utcNow()
{
    return chrono::duration_cast<chrono::seconds>(chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<std::string> expiryAfter(std::int64_t now, std::int64_t lifetime)
{
    if (lifetime > lastWritableSecond - now)
        return std::nullopt;
    return formatUtcTime(now + lifetime);
}

std::string describeSpan(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = -seconds;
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
