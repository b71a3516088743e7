/*
 * Stores the limit as plain decimal text and parses it by hand, so that unusable content turns
 * into 0 instead of an exception.
 */
#include "patcher/speed_limit_file.h"

#include "settings/build_settings.h"
#include "patcher/launcher_file.h"

#include <string>

namespace orvendal {

std::int64_t readSpeedLimit(const std::wstring& programDirectory)
{
    // A number and no more: anything longer is not one this launcher wrote.
    const std::string content = readLauncherFile(programDirectory, speedLimitFileName, 19).value_or("");
    // Fifteen digits stay below 10^15, so the sum built up below cannot overflow 64 bits.
    if (content.empty() || content.size() > 15)
        return 0;
    std::int64_t value = 0;
    for (char c : content) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

void writeSpeedLimit(const std::wstring& programDirectory, std::int64_t bytesPerSecond)
{
    writeLauncherFile(programDirectory, speedLimitFileName, std::to_string(bytesPerSecond > 0 ? bytesPerSecond : 0));
}

} // namespace orvendal
