#include "patcher/install_record.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "config/ini_reader.h"
#include "patcher/elevated_changes.h"
#include "patcher/player_files.h"
#include "patcher/published_path.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/staged_file.h"
#include "platform/text_encoding.h"
#include "transfer/http_transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvendal {

namespace {

std::wstring recordPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(uninstallRecordName);
}

std::string readWholeFile(const std::wstring& path)
{
    std::string content;
    if (std::FILE* file = platform::openFile(path, "rb")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, n);
        std::fclose(file);
    }
    return content;
}

// The record's lines as a text-mode reader sees them: split at line feeds,
// a carriage return before the line feed dropped. A trailing line feed does
// not start another line.
std::vector<std::string> recordLines(const std::wstring& programDirectory)
{
    std::vector<std::string> lines;
    std::string content = readWholeFile(recordPath(programDirectory));
    std::string_view rest(content);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return lines;
}

// Writing a file goes through a link at its end.
bool mayWrite(const std::wstring& programDirectory, const std::wstring& path)
{
    if (mayChange(programDirectory, path, LinkAtEnd::Followed))
        return true;
    platform::logLine("Not written, a link leads out of the program directory: " + platform::nativePath(path));
    return false;
}

// The names beside a file that an update uses are the launcher's own.
// Elevated, a link there that leads out of the program directory (or
// nowhere) could never be written through, and would block that file's
// update in every run: the link itself goes, as it lies inside.
void removeLinkLeadingOut(const std::wstring& programDirectory, const std::wstring& path)
{
    if (!mayChange(programDirectory, path, LinkAtEnd::Followed) &&
        mayChange(programDirectory, path, LinkAtEnd::NotFollowed) && platform::removeFile(path))
        platform::logLine("Removed a link leading out of the program directory: " + platform::nativePath(path));
}

// Writes the record anew with `lines`, in one step: a run that is ended
// meanwhile leaves the old record or the new one, never half of one.
void replaceRecord(const std::wstring& programDirectory, const std::vector<std::string>& lines)
{
    platform::StagedFile record(recordPath(programDirectory));
    if (!mayWrite(programDirectory, record.path()) || !mayWrite(programDirectory, record.target()))
        return;
    std::FILE* file = record.open("w");
    if (!file)
        return;
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
    }
    record.commit();
}

// Deleting removes a link at the path's end, never what it points to; a
// link on the way there would carry the deletion elsewhere.
bool mayRemove(const std::wstring& programDirectory, const std::wstring& path)
{
    return mayChange(programDirectory, path, LinkAtEnd::NotFollowed);
}

// Removes the file a record line names, the gzip copy a failed update may
// have left beside it and the directories on its path that are left empty.
// False when the line names no file of the program directory this system
// can hold, a link leads out of it (elevated), or the file is still there.
bool removeRecordedFile(const std::wstring& programDirectory, const std::string& line)
{
    // A name this system takes for a device (or for another name) is no file
    // that an update installed.
    if (!isSafePublishedPath(line) || platform::namingProblem(toWide(line)))
        return false;
    const std::wstring installedPath = localPathOf(programDirectory, line);
    if (!mayRemove(programDirectory, installedPath)) {
        platform::logLine("Not removed, a link leads out of the program directory: " + platform::toUtf8(toWide(line)));
        return false;
    }
    platform::removeFile(installedPath);
    // What an interrupted update leaves beside it.
    for (const std::wstring& leftover : leftoversOf(installedPath))
        platform::removeFile(leftover);
    // Walk up the path; only directories left empty actually go.
    for (std::size_t end = line.find_last_of("\\/"); end != std::string::npos;
         end = end == 0 ? std::string::npos : line.find_last_of("\\/", end - 1)) {
        const std::wstring directory = localPathOf(programDirectory, line.substr(0, end));
        if (mayRemove(programDirectory, directory))
            platform::removeDirectory(directory);
    }
    return !platform::fileAttributes(installedPath);
}

} // namespace

std::vector<std::wstring> leftoversOf(const std::wstring& installedPath)
{
    const std::wstring copy = installedPath + L".gz";
    return {copy, resumeRecordName(copy), installedPath + std::wstring(platform::stagingSuffix),
            installedPath + std::wstring(platform::setAsideSuffix)};
}

void removeLeftovers(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries)
{
    auto lengthOf = [](const std::wstring& path) {
        std::int64_t length = -1;
        if (std::FILE* file = platform::openFile(path, "rb")) {
            length = platform::fileLength(file).value_or(-1);
            std::fclose(file);
        }
        return length;
    };
    for (const PatchFileEntry& entry : entries) {
        const std::wstring installedPath = localPathOf(programDirectory, entry.path);
        const std::vector<std::wstring> leftovers = leftoversOf(installedPath);
        // Most files have none: a look is cheaper than the check for links.
        auto present = [&](const std::wstring& path) {
            return platform::fileAttributes(path) && mayChange(programDirectory, path, LinkAtEnd::NotFollowed);
        };
        if (!entry.needsUpdate) {
            for (const std::wstring& leftover : leftovers)
                if (present(leftover))
                    platform::removeFile(leftover);
            continue;
        }
        // What a link carries out of the program directory can be neither
        // continued nor written through: that part starts afresh.
        if (!mayChangeAll(programDirectory, {{leftovers[0], LinkAtEnd::Followed},
                                             {leftovers[1], LinkAtEnd::Followed},
                                             {leftovers[2], LinkAtEnd::Followed},
                                             {leftovers[3], LinkAtEnd::Followed}}))
            for (const std::wstring& leftover : leftovers)
                removeLinkLeadingOut(programDirectory, leftover);
        const std::wstring& staging = leftovers[2];
        const std::wstring& setAside = leftovers[3];
        if (!present(staging))
            continue;
        if (!mayChange(programDirectory, setAside, LinkAtEnd::NotFollowed) ||
            (present(setAside) && lengthOf(setAside) >= lengthOf(staging)) ||
            !platform::replaceFile(staging, setAside))
            platform::removeFile(staging);
    }
}

std::int32_t installedVersion(const std::wstring& programDirectory)
{
    return toInt(readWholeFile(programDirectory + std::wstring(settingsFileName)));
}

bool gameInstalled(const std::wstring& programDirectory, const std::wstring& gameExecutable)
{
    if (installedVersion(programDirectory) != 0)
        return true;
    if (!platform::fileAttributes(programDirectory + L"\\" + gameExecutable))
        return false;
    for (const std::string& line : recordLines(programDirectory)) {
        // A line that names no file of the program directory was never
        // installed there.
        if (line.empty() || !isSafePublishedPath(line) || platform::namingProblem(toWide(line)))
            continue;
        if (!platform::fileAttributes(localPathOf(programDirectory, line)))
            return false;
    }
    return true;
}

bool writeInstalledVersion(const std::wstring& programDirectory, std::int32_t version,
                           const std::function<void()>& onceOnDisk, const std::optional<std::string>& channel)
{
    platform::StagedFile settings(programDirectory + std::wstring(settingsFileName));
    if (!mayWrite(programDirectory, settings.target()) || !mayWrite(programDirectory, settings.path()))
        return true;
    // The files this version names were put in place before: on the disk,
    // their data and names come before the version that vouches for them.
    if (version != 0 && !platform::flushFileSystem(programDirectory)) {
        platform::logLine("The files could not be put on the disk (" + std::string(std::strerror(errno)) +
                          "): version " + std::to_string(version) + " is not recorded");
        return false;
    }
    if (version != 0 && onceOnDisk)
        onceOnDisk();
    std::FILE* file = settings.open("w");
    if (!file)
        return true;
    std::fprintf(file, "%d", static_cast<int>(version));
    // Older launchers read the number alone.
    if (channel)
        std::fprintf(file, "\t%s", channel->c_str());
    if (settings.commit())
        platform::flushDirectory(programDirectory);
    return true;
}

void writeInstallRecord(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries)
{
    const std::vector<std::string> lines = recordLines(programDirectory);
    // A set, so that a list of many thousand files is not compared line by line.
    const std::unordered_set<std::string_view> known(lines.begin(), lines.end());
    std::vector<const std::string*> added;
    for (const PatchFileEntry& entry : entries)
        if (known.count(entry.path) == 0)
            added.push_back(&entry.path);
    if (added.empty() && !lines.empty())
        return;
    platform::StagedFile record(recordPath(programDirectory));
    if (!mayWrite(programDirectory, record.target()) || !mayWrite(programDirectory, record.path()))
        return;
    // The old record as a text-mode reader sees it, then the new lines: the
    // whole record is written anew and replaces the old one in one step.
    std::string content;
    if (std::FILE* old = platform::openFile(record.target(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, old)) > 0;)
            content.append(buffer, n);
        std::fclose(old);
    }
    std::FILE* file = record.open("w");
    if (!file)
        return;
    std::fwrite(content.data(), 1, content.size(), file);
    for (const std::string* path : added) {
        std::fwrite(path->data(), 1, path->size(), file);
        std::fputc('\n', file);
    }
    record.commit();
}

std::vector<std::wstring> launcherFilesIn(const std::wstring& programDirectory, const std::wstring& launcherPath)
{
    std::vector<std::wstring> files;
    for (std::wstring_view name : {settingsFileName, uninstallRecordName, installedFilesName, refusedLauncherFileName,
                                   rolloutBucketFileName, speedLimitFileName, chosenBranchFileName}) {
        const std::wstring file = programDirectory + std::wstring(name);
        files.push_back(file);
        files.push_back(file + std::wstring(platform::stagingSuffix));
    }
    const std::wstring download = programDirectory + std::wstring(launcherDownloadFileName);
    files.push_back(download);
    files.push_back(resumeRecordName(download));
    files.push_back(programDirectory + std::wstring(launcherBackupFileName));
    const LogFilePaths logs = logFilePaths(launcherPath);
    files.push_back(logs.current);
    files.push_back(logs.previous);
    return files;
}

void uninstall(const std::wstring& programDirectory, const std::wstring& launcherPath,
               const std::vector<std::wstring>& playerFiles)
{
    const std::vector<std::string> lines = recordLines(programDirectory);
    for (const std::string& line : lines) {
        if (isPlayerFile(line, playerFiles))
            platform::logLine("Left for the player: " + platform::toUtf8(toWide(line)));
        else
            removeRecordedFile(programDirectory, line);
    }
    // What the files' removal did not empty is not the launcher's to remove.
    for (const std::string& line : lines) {
        if (!isSafePublishedPath(line) || platform::namingProblem(toWide(line)))
            continue;
        if (const auto found = platform::fileAttributes(localPathOf(programDirectory, line)); found && found->isDirectory)
            platform::logLine("Left in place, a folder at the name of a recorded file: " +
                              platform::toUtf8(toWide(line)) +
                              " (the launcher made no folder there, or it holds files the launcher did not install)");
    }
    for (const std::wstring& file : launcherFilesIn(programDirectory, launcherPath)) {
        if (!mayRemove(programDirectory, file) || platform::removeFile(file))
            continue;
        if (const auto found = platform::fileAttributes(file); found && found->isDirectory)
            platform::logLine("Left in place, a folder at the name of a file of the launcher's own: " +
                              platform::nativePath(file) + " (the launcher never makes a folder there)");
    }
}

void removeUnlistedFiles(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries,
                         const std::vector<std::wstring>& playerFiles, const std::wstring& launcherPath)
{
    std::unordered_set<std::wstring> listed;
    for (const PatchFileEntry& entry : entries)
        listed.insert(platform::sameFileKey(toWide(entry.path)));
    // The launcher's own files are never game files, whatever a list once said.
    std::unordered_set<std::wstring> own{platform::sameFileKey(launcherPath)};
    for (const std::wstring& path : launcherFilesIn(programDirectory, launcherPath))
        own.insert(platform::sameFileKey(path));

    const std::vector<std::string> lines = recordLines(programDirectory);
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        const std::wstring wide = toWide(line);
        const bool stays = listed.count(platform::sameFileKey(wide)) != 0 || isPlayerFile(line, playerFiles) ||
                           own.count(platform::sameFileKey(localPathOf(programDirectory, line))) != 0;
        if (stays || !removeRecordedFile(programDirectory, line)) {
            // Kept in the record: a file that could not go now is tried again
            // after the next good run, and the uninstall still knows it.
            kept.push_back(line);
            continue;
        }
        platform::logLine("Removed, no longer published: " + platform::toUtf8(wide));
    }
    if (kept.size() != lines.size())
        replaceRecord(programDirectory, kept);
}

} // namespace orvendal
