#include "config/ini_reader.h"

#include <limits>

namespace orvendal {
namespace {

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's reading, with 0 for anything beyond [-limit - 1, limit].
template <typename Int>
Int toSigned(const std::string& text)
{
    // Magnitudes are kept unsigned, where limit + 1 still fits.
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    // Reading stops at a NUL like the C conversion it mirrors.
    const char* p = text.c_str();
    while (isCSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    std::uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (magnitude > (limit + 1 - digit) / 10)
            return 0;
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return static_cast<Int>(0 - magnitude);
    return magnitude > limit ? 0 : static_cast<Int>(magnitude);
}

} // namespace

std::int32_t toInt(const std::string& text)
{
    return toSigned<std::int32_t>(text);
}

std::int64_t toInt64(const std::string& text)
{
    return toSigned<std::int64_t>(text);
}

} // namespace orvendal
