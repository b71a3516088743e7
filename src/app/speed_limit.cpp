#include "app/speed_limit.h"

#include <charconv>

namespace orvendal {

std::int64_t nextSpeedLimit(std::int64_t bytesPerSecond)
{
    for (std::int64_t choice : speedLimitChoices)
        if (choice > bytesPerSecond)
            return choice;
    return 0;
}

std::wstring speedLimitText(std::int64_t bytesPerSecond)
{
    char buffer[64];
    // Two decimals without the process locale, trailing zeros dropped.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(bytesPerSecond) / 1048576.0,
                             std::chars_format::fixed, 2)
                   .ptr;
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    return std::wstring(buffer, end) + L" MB/s";
}

std::wstring speedLimitItemLabel(std::int64_t bytesPerSecond)
{
    return L"Speed limit: " + (bytesPerSecond > 0 ? speedLimitText(bytesPerSecond) : std::wstring(L"none"));
}

} // namespace orvendal
