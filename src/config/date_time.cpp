/*
 * Converts between RFC 3339 text and seconds since 1970 by integer arithmetic alone, without the
 * system's time zone or locale. Reading checks the fields at their fixed columns, turns the date
 * into a day number and takes off the offset. Writing splits the seconds into a day and the time
 * within it, then turns the day number back into a date. Both directions count days from 1 March
 * of year 0 in eras of 400 years, or 146097 days, so their constants must change together.
 */
#include "config/date_time.h"


namespace orvendal {
namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Floor division: the calendar arithmetic below counts eras from year 0 on
// both sides of it.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    // C++ division rounds toward zero, so a negative remainder means the quotient is one too high:
    // -1 / 86400 is 0 with remainder -1, which gives -1. Holds for positive divisors.
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is not checked here and must be 1 to 12, or the index leaves the table.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Exactly `count` decimal digits at `at`; -1 otherwise.
int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    // Tested before any character is read, so a text that ends early gives -1 like a wrong
    // character does.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isAt(std::string_view text, std::size_t at, char c)
{
    return at < text.size() && text[at] == c;
}

} // namespace

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years begin in March, so that the leap day ends a year.
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    // January of year 0 has y = -1; flooring puts it in era -1 as year 399, so yearOfEra stays
    // within 0 to 399.
    const std::int64_t era = floorDivide(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 0,
    // 31, 61, 92 for March to June, 306 for January.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 days lie between 0000-03-01 and 1970-01-01: that date has era 4 and dayOfEra 135080,
    // and 584388 + 135080 - 719468 is 0.
    return era * 146097 + dayOfEra - 719468;
}

std::optional<std::int64_t> rfc3339Seconds(std::string_view text)
{
    // full-date: date-fullyear "-" date-month "-" date-mday
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    // The month's range has to be tested before daysInMonth, which uses it as an index.
    if (year < 0 || !isAt(text, 4, '-') || !isAt(text, 7, '-') || month < 1 || month > 12 || day < 1 ||
        day > static_cast<int>(daysInMonth(year, static_cast<unsigned>(month))))
        return std::nullopt;
    if (!isAt(text, 10, 'T') && !isAt(text, 10, 't'))
        return std::nullopt;
    // partial-time: time-hour ":" time-minute ":" time-second [time-secfrac]
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (hour < 0 || hour > 23 || !isAt(text, 13, ':') || minute < 0 || minute > 59 || !isAt(text, 16, ':') ||
        second < 0 || second > 60)
        return std::nullopt;
    // Columns 0 to 18 are checked by now; from here on the length varies, so `at` tracks the
    // position.
    std::size_t at = 19;
    if (isAt(text, at, '.')) {
        const std::size_t first = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == first)
            return std::nullopt;
    }
    // time-offset: "Z" / ("+" / "-") time-hour ":" time-minute
    std::int64_t offsetSeconds = 0;
    if (isAt(text, at, 'Z') || isAt(text, at, 'z')) {
        ++at;
    } else if (isAt(text, at, '+') || isAt(text, at, '-')) {
        const int offsetHour = digitsAt(text, at + 1, 2);
        const int offsetMinute = digitsAt(text, at + 4, 2);
        if (offsetHour < 0 || offsetHour > 23 || !isAt(text, at + 3, ':') || offsetMinute < 0 || offsetMinute > 59)
            return std::nullopt;
        offsetSeconds = (offsetHour * 60 + offsetMinute) * 60;
        if (text[at] == '-')
            offsetSeconds = -offsetSeconds;
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    const std::int64_t local = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                                   secondsPerDay +
                               hour * 3600 + minute * 60 + second;
    // A positive offset means local time is ahead of UTC: 01:30:00+01:30 becomes 00:00:00Z.
    return local - offsetSeconds;
}

std::string rfc3339Text(std::int64_t seconds)
{
    // Flooring keeps inDay within 0 to 86399 before 1970 as well: -1 is day -1 and second 86399,
    // 23:59:59 on 1969-12-31.
    const std::int64_t days = floorDivide(seconds, secondsPerDay);
    const std::int64_t inDay = seconds - days * secondsPerDay;
    // The inverse of daysFromCivil.
    const std::int64_t z = days + 719468;
    const std::int64_t era = floorDivide(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1
    // = 145999 gives year 399; without the last term it would be 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // Month indexes 10 and 11 are January and February, which belong to the next calendar year.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::string text;
    auto append = [&](std::int64_t value, std::size_t width, const char* after) {
        const std::string digits = std::to_string(value);
        // The comparison keeps the unsigned subtraction from wrapping when the number is wider
        // than the field.
        text.append(digits.size() < width ? width - digits.size() : 0, '0').append(digits).append(after);
    };
    append(year, 4, "-");
    append(month, 2, "-");
    append(day, 2, "T");
    append(inDay / 3600, 2, ":");
    append(inDay / 60 % 60, 2, ":");
    append(inDay % 60, 2, "Z");
    return text;
}

} // namespace orvendal
