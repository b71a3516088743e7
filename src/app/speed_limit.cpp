/*
 * Steps through the offered download limits and words them for the menu and the file bar.
 */
#include "app/speed_limit.h"

#include "settings/translation.h"

#include <charconv>

namespace orvendal {

std::int64_t nextSpeedLimit(std::int64_t bytesPerSecond)
{
    // Relies on speedLimitChoices ascending: 3 MB/s goes to 5, and 50 finds nothing larger and
    // wraps to 0, no limit.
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
    // The decimal point ends this loop, so 10 MB/s goes from "10.00" to "10." and keeps its own
    // zero.
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    return fillIn(translate(L"%s MB/s"), {std::wstring(buffer, end)});
}

std::wstring speedLimitItemLabel(std::int64_t bytesPerSecond)
{
    return fillIn(translate(L"Speed limit: %s"),
                  {bytesPerSecond > 0 ? speedLimitText(bytesPerSecond) : std::wstring(translate(L"none"))});
}

} // namespace orvendal
