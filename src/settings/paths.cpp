/*
 * Derives the launcher's own locations, splits and creates paths, and passes program starts to the
 * platform layer. The path functions share findLastSeparator, which accepts both separators, so
 * they agree on where a file name begins. They work on the text alone; only
 * createParentDirectories changes the disk.
 */
#include "settings/paths.h"

#include "settings/deployment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

namespace orvendal {

std::wstring moduleFilePath()
{
    return platform::executablePath();
}

std::wstring moduleDirectory()
{
    std::wstring path = moduleFilePath();
    auto last = findLastSeparator(path);
    return last ? path.substr(0, *last) : path;
}

std::optional<std::size_t> findLastSeparator(std::wstring_view path)
{
    std::size_t pos = path.find_last_of(L"\\/");
    if (pos == std::wstring_view::npos)
        return std::nullopt;
    return pos;
}

bool createParentDirectories(std::wstring_view path)
{
    auto last = findLastSeparator(path);
    if (!last)
        return true;
    // Starting at 1 keeps a leading separator from being taken for a directory with an empty name.
    // For "C:\a\b.txt" the last separator is at 4, so "C:" and then "C:\a" are passed to
    // createDirectory, parents before children.
    std::size_t pos = 1;
    while (pos <= *last) {
        std::size_t next = path.find_first_of(L"\\/", pos);
        if (next == std::wstring_view::npos || next > *last)
            break;
        auto result = platform::createDirectory(path.substr(0, next));
        if (result == platform::CreateDirectoryResult::Failed)
            return false;
        pos = next + 1;
    }
    return true;
}

std::wstring fileNameOf(std::wstring_view path)
{
    auto last = findLastSeparator(path);
    std::wstring_view name = last ? path.substr(*last + 1) : path;
    // A drive prefix ("C:name") is not part of the name either.
    if (!last && name.size() >= 2 && name[1] == L':')
        name.remove_prefix(2);
    if (name.size() > 255 * 2)
        name = name.substr(0, 255 * 2);
    return std::wstring(name);
}

std::wstring toWide(std::string_view narrow)
{
    return platform::decodeAnsi(narrow, ansiCodePage());
}

LogFilePaths logFilePaths(std::wstring_view launcherPath)
{
    const std::size_t name = findLastSeparator(launcherPath).value_or(0);
    std::wstring stem(launcherPath);
    // The dot must lie beyond the first character after the separator: "C:\game.d\run" keeps its
    // whole text, since that dot belongs to a directory, and a name such as ".run" is not cut down
    // to nothing.
    if (const std::size_t dot = stem.rfind(L'.'); dot != std::wstring::npos && dot > name + 1)
        stem.resize(dot);
    return {stem + L".log", stem + L".previous.log"};
}

bool launchProgram(std::wstring_view path, std::wstring_view parameters)
{
    return platform::shellStart(path, parameters);
}

bool launchProgram(std::wstring_view path, const std::vector<std::wstring>& arguments)
{
    std::vector<std::string> utf8;
    for (const std::wstring& argument : arguments)
        utf8.push_back(platform::toUtf8(argument));
    return platform::shellStart(path, utf8);
}

} // namespace orvendal
