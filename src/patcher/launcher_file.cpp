#include "patcher/launcher_file.h"

#include "patcher/elevated_changes.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

#include <cstdio>

namespace orvendal {

std::optional<std::string> readLauncherFile(const std::wstring& programDirectory, std::wstring_view name,
                                            std::size_t most)
{
    std::FILE* file = platform::openFile(programDirectory + std::wstring(name), "rb");
    if (!file)
        return std::nullopt;
    std::string content(most + 1, '\0');
    content.resize(std::fread(content.data(), 1, content.size(), file));
    std::fclose(file);
    return content;
}

bool writeLauncherFile(const std::wstring& programDirectory, std::wstring_view name, std::string_view content)
{
    platform::StagedFile record(programDirectory + std::wstring(name));
    if (!mayChange(programDirectory, record.target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, record.path(), LinkAtEnd::Followed))
        return false;
    std::FILE* file = record.open("wb");
    if (!file)
        return false;
    std::fwrite(content.data(), 1, content.size(), file);
    if (!record.commit())
        return false;
    platform::flushDirectory(programDirectory);
    return true;
}

} // namespace orvendal
