#pragma once
// What the transfer policy reads from response headers: lengths, the start
// of a range, a validator for If-Range, HTTP dates and Retry-After. Pure
// functions; any thread. For the transfer layer only.

#include "transfer/http_backend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::http {

// `text` without the spaces and tabs around it (and a trailing CR).
std::string_view trimmed(std::string_view text);

// The value of at most 12 decimal digits; -1 for anything else.
std::int64_t digitsValue(std::string_view text);

// Seconds since the epoch of an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37
// GMT"), the form HTTP servers send; -1 for anything else.
std::int64_t httpDateSeconds(std::string_view text);

// Content-Range "bytes N-M/T": N; -1 when there is no such range.
std::int64_t contentRangeStart(const backend::Headers& headers);

// Content-Length; -1 when absent or not a number.
std::int64_t contentLength(const backend::Headers& headers);

// A validator that If-Range may carry: a strong ETag, else Last-Modified;
// empty when there is neither.
std::string validatorOf(const backend::Headers& headers);

// The seconds a Retry-After value asks for (seconds, or an HTTP date read
// against `nowSeconds`, a date passed asking for 0); nullopt when it is
// neither.
std::optional<std::int64_t> retryAfterSeconds(std::string_view value, std::int64_t nowSeconds);

} // namespace orvendal::http
