#pragma once
// How long a version document stays good: the lifetime `--expires-in` gives
// ("7d", "36h", "90m", "600s") and the `expires` time launchers compare with
// their clock, written as RFC 3339 in UTC with whole seconds
// ("2027-01-11T00:00:00Z"). Pure functions; any thread.

#include "failure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::publish {

// The seconds `text` names: a whole number above 0 followed by one unit, d
// (days), h (hours), m (minutes) or s (seconds). Usage failure naming
// `option` for anything else (0, a sign, a fraction, no unit, two units).
Result<std::int64_t> parseLifetime(std::string_view option, std::string_view text);

// `seconds` since the Unix epoch as "YYYY-MM-DDTHH:MM:SSZ"; nullopt before
// 1970 or after the year 9999, which the form cannot hold.
std::optional<std::string> formatUtcTime(std::int64_t seconds);

// An instant read from RFC 3339 text.
struct Rfc3339Time {
    std::int64_t seconds = 0; // since the Unix epoch, UTC
    bool utc = false;         // written with the offset Z, as documents are to be
};

// The instant of an RFC 3339 date-time, read as launchers read it
// (config/date_time.h): "2027-01-11T00:00:00Z", 't' and 'z' in either case,
// a fraction of a second (dropped), an offset +hh:mm / -hh:mm. nullopt for
// anything else: no offset, a date or time that does not exist, blanks.
std::optional<Rfc3339Time> parseRfc3339(std::string_view text);

// Seconds since the Unix epoch now, whole (the system's calendar clock).
std::int64_t utcNow();

// The `expires` text `lifetime` seconds after `now`; nullopt when that lies
// past the year 9999.
std::optional<std::string> expiryAfter(std::int64_t now, std::int64_t lifetime);

// "3 d 4 h", "5 h 10 min", "42 s": a span of seconds for messages.
std::string describeSpan(std::int64_t seconds);

} // namespace orvendal::publish
