/*
 * Keeps one checksum in a file of the program directory, so a refusal outlasts the process.
 * Reading goes by length alone, while forgetting deletes the file instead of emptying it.
 */
#include "patcher/refused_launcher.h"

#include "settings/build_settings.h"
#include "patcher/elevated_changes.h"
#include "patcher/launcher_file.h"
#include "platform/file_system.h"


namespace orvendal {

namespace {

std::wstring refusedLauncherPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(refusedLauncherFileName);
}

} // namespace

std::string refusedLauncherChecksum(const std::wstring& programDirectory)
{
    // A checksum and no more: anything longer is not one this launcher wrote.
    const std::string content = readLauncherFile(programDirectory, refusedLauncherFileName, 64).value_or("");
    // A missing file and a text cut short both come back as empty; the characters themselves are
    // not checked for being hex digits.
    return content.size() == 64 ? content : std::string();
}

void rememberRefusedLauncher(const std::wstring& programDirectory, const std::string& checksum)
{
    writeLauncherFile(programDirectory, refusedLauncherFileName, checksum);
}

void forgetRefusedLauncher(const std::wstring& programDirectory)
{
    const std::wstring path = refusedLauncherPath(programDirectory);
    // The path is judged with a link at its end not followed, since removal concerns the entry
    // itself.
    if (mayChange(programDirectory, path, LinkAtEnd::NotFollowed))
        platform::removeFile(path);
}

} // namespace orvendal
