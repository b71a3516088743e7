#include "patcher/refused_launcher.h"

#include "settings/build_settings.h"
#include "patcher/elevated_changes.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

#include <cstdio>

namespace orvendal {

namespace {

std::wstring refusedLauncherPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(refusedLauncherFileName);
}

} // namespace

std::string refusedLauncherChecksum(const std::wstring& programDirectory)
{
    std::string content;
    if (std::FILE* file = platform::openFile(refusedLauncherPath(programDirectory), "rb")) {
        // A checksum and no more: anything longer is not one this launcher wrote.
        char buffer[65];
        content.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return content.size() == 64 ? content : std::string();
}

void rememberRefusedLauncher(const std::wstring& programDirectory, const std::string& checksum)
{
    platform::StagedFile record(refusedLauncherPath(programDirectory));
    if (!mayChange(programDirectory, record.target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, record.path(), LinkAtEnd::Followed))
        return;
    std::FILE* file = record.open("wb");
    if (!file)
        return;
    std::fwrite(checksum.data(), 1, checksum.size(), file);
    if (record.commit())
        platform::flushDirectory(programDirectory);
}

void forgetRefusedLauncher(const std::wstring& programDirectory)
{
    const std::wstring path = refusedLauncherPath(programDirectory);
    if (mayChange(programDirectory, path, LinkAtEnd::NotFollowed))
        platform::removeFile(path);
}

} // namespace orvendal
