#include "transfer/http_headers.h"

#include "config/date_time.h"

#include <algorithm>

namespace orvendal {

namespace backend {

std::optional<std::string> findHeader(const Headers& headers, std::string_view name)
{
    auto same = [&](const std::string& candidate) {
        return candidate.size() == name.size() &&
               std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                   auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                   return lower(a) == lower(b);
               });
    };
    for (const Header& header : headers)
        if (same(header.name))
            return header.value;
    return std::nullopt;
}

} // namespace backend

namespace http {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::int64_t digitsValue(std::string_view text)
{
    if (text.empty() || text.size() > 12)
        return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::int64_t httpDateSeconds(std::string_view text)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT")
        return -1;
    const std::int64_t day = digitsValue(text.substr(5, 2));
    const std::string_view monthName = text.substr(8, 3);
    const std::int64_t year = digitsValue(text.substr(12, 4));
    const std::int64_t hour = digitsValue(text.substr(17, 2));
    const std::int64_t minute = digitsValue(text.substr(20, 2));
    const std::int64_t second = digitsValue(text.substr(23, 2));
    std::int64_t month = 0;
    while (month < 12 && monthName != months[month])
        ++month;
    if (day < 1 || day > 31 || month == 12 || year < 1970 || hour > 23 || minute > 59 || second > 60 ||
        text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' || text[22] != ':')
        return -1;
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month + 1), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::int64_t contentRangeStart(const backend::Headers& headers)
{
    std::optional<std::string> range = backend::findHeader(headers, "Content-Range");
    if (!range)
        return -1;
    std::string_view text = trimmed(*range);
    if (text.substr(0, 6) != "bytes ")
        return -1;
    text.remove_prefix(6);
    return digitsValue(text.substr(0, text.find('-')));
}

std::int64_t contentLength(const backend::Headers& headers)
{
    std::optional<std::string> length = backend::findHeader(headers, "Content-Length");
    return length ? digitsValue(trimmed(*length)) : -1;
}

std::string validatorOf(const backend::Headers& headers)
{
    if (std::optional<std::string> tag = backend::findHeader(headers, "ETag")) {
        std::string_view text = trimmed(*tag);
        if (text.size() >= 2 && text.front() == '"')
            return std::string(text);
    }
    if (std::optional<std::string> modified = backend::findHeader(headers, "Last-Modified"))
        return std::string(trimmed(*modified));
    return {};
}

std::optional<std::int64_t> retryAfterSeconds(std::string_view value, std::int64_t nowSeconds)
{
    const std::string_view text = trimmed(value);
    if (const std::int64_t seconds = digitsValue(text); seconds >= 0)
        return seconds;
    if (const std::int64_t at = httpDateSeconds(text); at >= 0)
        return std::max<std::int64_t>(at - nowSeconds, 0);
    return std::nullopt;
}

} // namespace http
} // namespace orvendal
