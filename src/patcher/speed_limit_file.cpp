#include "patcher/speed_limit_file.h"

#include "settings/build_settings.h"
#include "patcher/elevated_changes.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

#include <cstdio>
#include <string>

namespace orvendal {

namespace {

std::wstring speedLimitPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(speedLimitFileName);
}

} // namespace

std::int64_t readSpeedLimit(const std::wstring& programDirectory)
{
    std::string content;
    if (std::FILE* file = platform::openFile(speedLimitPath(programDirectory), "rb")) {
        // A number and no more: anything longer is not one this launcher wrote.
        char buffer[20];
        content.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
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
    platform::StagedFile record(speedLimitPath(programDirectory));
    if (!mayChange(programDirectory, record.target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, record.path(), LinkAtEnd::Followed))
        return;
    std::FILE* file = record.open("wb");
    if (!file)
        return;
    const std::string text = std::to_string(bytesPerSecond > 0 ? bytesPerSecond : 0);
    std::fwrite(text.data(), 1, text.size(), file);
    if (record.commit())
        platform::flushDirectory(programDirectory);
}

} // namespace orvendal
