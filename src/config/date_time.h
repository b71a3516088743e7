#pragma once
// Calendar times of published documents: RFC 3339 date-times, read strictly
// and written in UTC, as seconds since 1970-01-01T00:00:00Z. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (negative before it); `month` 1 to 12, `day` 1 to 31, not checked.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

// The seconds of an RFC 3339 date-time: full-date "T" full-time, as in
// "2027-01-11T00:00:00Z" or "2027-01-11t01:30:00.25+01:30". 'T' and 'Z' in
// either case; a fraction of a second is read and dropped; the offset is "Z"
// or +hh:mm / -hh:mm. A leap second (":60") reads as the second after ":59".
// nullopt for anything else: blanks, a missing offset, a date the calendar
// does not have (February 30), an hour past 23.
std::optional<std::int64_t> rfc3339Seconds(std::string_view text);

// `seconds` as an RFC 3339 date-time in UTC: "2027-01-11T00:00:00Z". Years
// 0 to 9999.
std::string rfc3339Text(std::int64_t seconds);

} // namespace orvendal
