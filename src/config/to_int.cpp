#include "config/ini_reader.h"

#include <limits>

namespace orvendal {
namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t toInt(const std::string& text)
{
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    // Reading stops at a NUL like the C conversion it mirrors.
    const char* p = text.c_str();
    while (isCSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit + 1)
            return 0;
    }
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    return magnitude > limit ? 0 : static_cast<std::int32_t>(magnitude);
}

} // namespace orvendal
