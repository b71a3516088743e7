/*
 * Splits lines at tabs and reads sizes strictly. Callers of the splitter that keeps empty fields
 * must keep the line's bytes alive while they use the result; the other splitter returns copies.
 */
#include "config/plain_fields.h"

namespace orvendal {

std::vector<std::string_view> splitTabsKeepingEmpty(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Pushed before the end test, so an empty line gives one empty field and a trailing tab
        // gives an empty last one.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::vector<std::string> splitTabsDroppingEmpty(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        std::string_view field = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!field.empty())
            fields.emplace_back(field);
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<std::int64_t> parsePlainDecimal(std::string_view text)
{
    // Nineteen digits stay below 2^64, so the sum cannot wrap and the later comparison with
    // INT64_MAX is exact. A lone "0" passes.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace orvendal
