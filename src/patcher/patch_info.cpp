#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "config/ini_reader.h"
#include "config/plain_fields.h"
#include "patcher/published_path.h"
#include "platform/file_system.h"
#include "settings/paths.h"
#include "platform/staged_file.h"

#include <algorithm>
#include <unordered_map>

namespace orvendal {

namespace {

constexpr std::size_t fieldsPerLine = 5;
constexpr std::size_t sha256Length = 64;

bool isBlank(std::string_view line)
{
    return line.empty() || line == "\r";
}

std::string upperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Whether this system can hold every listed path as a file of its own: no
// name it would take for a device or change, no two spellings of one file
// (on Windows "p" and "P"; a path listed twice alike is one file named
// twice), no file where another spelling of it is a directory, and no path
// where another path's gzip copy goes (updating that one would download its
// copy into this file and then delete it).
bool holdsEveryPath(const std::vector<PatchFileEntry>& entries)
{
    std::vector<std::wstring> spellings;
    spellings.reserve(entries.size());
    std::unordered_map<std::wstring, std::wstring_view> files; // key -> spelling
    for (const PatchFileEntry& entry : entries) {
        std::wstring spelling = toWide(entry.path);
        if (platform::namingProblem(spelling))
            return false;
        std::replace(spelling.begin(), spelling.end(), L'\\', L'/');
        spellings.push_back(std::move(spelling));
    }
    for (const std::wstring& spelling : spellings) {
        auto [known, added] = files.emplace(platform::sameFileKey(spelling), spelling);
        if (!added && known->second != spelling)
            return false;
    }
    for (const std::wstring& spelling : spellings) {
        if (files.count(platform::sameFileKey(spelling + L".gz")) != 0)
            return false;
        for (std::size_t slash = spelling.find(L'/'); slash != std::wstring::npos;
             slash = spelling.find(L'/', slash + 1)) {
            const std::wstring_view directory = std::wstring_view(spelling).substr(0, slash);
            auto file = files.find(platform::sameFileKey(directory));
            if (file != files.end() && file->second != directory)
                return false;
        }
    }
    return true;
}

// Whether `path` ends in `suffix`, ASCII letters in any case.
bool endsWithFolded(std::string_view path, std::wstring_view suffix)
{
    if (path.size() < suffix.size())
        return false;
    const std::string_view tail = path.substr(path.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(tail[i])) != lower(static_cast<unsigned>(suffix[i])))
            return false;
    }
    return true;
}

// Whether a listed path takes a name the launcher keeps for files of its own
// beside an installed file: a staging file (or one set aside) or a
// download's resume record.
bool namesALauncherFile(std::string_view path)
{
    return endsWithFolded(path, platform::stagingSuffix) || endsWithFolded(path, platform::setAsideSuffix) ||
           endsWithFolded(path, resumeRecordSuffix);
}

} // namespace

Patcher::PatchInfo Patcher::downloadPatchInfo(const std::string& versionUrl)
{
    enterPhase(PatcherState::DownloadingPatchInfo);
    PatchInfo info;
    // Each is asked for whatever becomes of the other, so each failure has its box.
    const std::vector<TransferResult> fetched =
        getRemoteTextFiles({{versionUrl + std::string(fileListName), &info.list},
                            {versionUrl + std::string(fileListSignatureName), &info.signature}},
                           environment_.transfer);
    showFetchFailures(fetched, FetchedBoxes::EveryFailure);
    if (!fetched[0])
        info.list.clear();
    if (!fetched[1])
        info.signature.clear();
    return info;
}

std::vector<PatchFileEntry> Patcher::parsePatchInfo(const std::string& text)
{
    bytesDone = 0;
    bytesTotal = 0;

    std::vector<PatchFileEntry> entries;
    std::int64_t totalSize = 0;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (isBlank(line))
            continue;

        // A malformed line or a path that could reach outside the program
        // directory makes the whole list unusable, never just that line.
        std::vector<std::string> fields = splitTabsDroppingEmpty(line);
        if (fields.size() < fieldsPerLine || !isSafePublishedPath(fields[0]) || namesALauncherFile(fields[0]))
            return {};

        PatchFileEntry entry;
        entry.path = std::move(fields[0]);
        entry.size = toInt64(fields[1]);
        entry.compressedSize = toInt64(fields[2]);
        entry.crc32 = upperCased(std::move(fields[3]));
        entry.sha256 = fields[4].substr(0, sha256Length);
        totalSize += entry.size;
        entries.push_back(std::move(entry));
    }
    if (!holdsEveryPath(entries))
        return {};
    bytesTotal = totalSize;
    return entries;
}

} // namespace orvendal
