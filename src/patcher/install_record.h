#pragma once
// The launcher's two files in the program directory: the settings file
// ("\Orvendal.ini", the installed game version) and the uninstall record
// ("\unins.ini", every path listed since the files it names were last
// cleaned up, one per line). None of these
// functions reports an error: what cannot be read counts as empty, what
// cannot be written or removed is passed over. Elevated, nothing is written
// or removed through a link that leads out of the program directory
// (patcher/elevated_changes.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "patcher/patch_file_entry.h"

namespace orvendal {

// Both files are written whole beside themselves and put in place in one
// rename (platform/staged_file.h): a process killed meanwhile leaves the old
// file or the new one.

// What an interrupted update may leave beside the installed file at
// `installedPath`: its gzip copy, the copy's resume record, the staging file
// and the one set aside.
std::vector<std::wstring> leftoversOf(const std::wstring& installedPath);

// Removes what an earlier, interrupted run left beside the listed files:
// everything beside files that need no update. Of a file that does, the
// copy (with its record) is kept for its download to continue, and the
// staging file is set aside (platform::setAsideSuffix) for a rebuild from
// chunks to take up: of two the longer stays, since each holds the start of
// a new file. The update removes the set-aside file once the file is done.
// Only names derived from listed paths, only inside the program directory,
// never through a link when elevated; there, a link at one of these names
// that leads out of the program directory (or nowhere) is removed itself,
// since nothing could be continued or written through it. Patcher thread.
void removeLeftovers(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries);

// The version the settings file holds; 0 when it is missing, empty or not a
// number. Any thread.
std::int32_t installedVersion(const std::wstring& programDirectory);

// Whether the game is there to be played, as far as the program directory
// tells without a server: the settings file holds a version (a run installed
// every file), or it holds 0 or nothing (an update under way) while
// `gameExecutable` (relative to the program directory, as Play starts it)
// and every file the uninstall record names are there. An empty directory,
// or a first install that did not complete, is not. Any thread.
bool gameInstalled(const std::wstring& programDirectory, const std::wstring& gameExecutable);

// Replaces the settings file's content with `version` in decimal, no line
// end; with a `channel`, a tab and that channel's name follow (empty for the
// default layout): the version is that channel's, not the build's.
// A version other than 0 vouches for the files renamed into place before: the
// file system's data and names go to the disk first. When that fails the
// files may never reach the disk, so the version is held back (the file
// keeps what it holds, logged) and the result is false; true otherwise,
// also when the file itself could not be written. `onceOnDisk` (when given,
// with a version other than 0) is called between the two, for what may be
// written only of files on the disk. Patcher thread.
bool writeInstalledVersion(const std::wstring& programDirectory, std::int32_t version,
                           const std::function<void()>& onceOnDisk = {},
                           const std::optional<std::string>& channel = std::nullopt);

// Adds every entry's path that the record does not yet hold as a whole line
// at its end (creating the record, even for an empty list). Lines already
// there are never changed. Patcher thread.
void writeInstallRecord(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries);

// Every name the launcher at `launcherPath` may leave in the program
// directory besides the game files its record names and what updates leave
// beside those (leftoversOf): the settings file, the record, the record of
// the installed files (patcher/installed_files.h), the refused launcher's
// checksum (patcher/refused_launcher.h), the rollout bucket
// (patcher/rollout_bucket.h), the speed limit (patcher/speed_limit_file.h)
// and the branch the player chose (patcher/chosen_branch.h), each with its staging
// file; the self-update's download with its resume record and the replaced
// launcher; the log and the previous log named after the launcher. Not the
// launcher itself.
std::vector<std::wstring> launcherFilesIn(const std::wstring& programDirectory, const std::wstring& launcherPath);

// Deletes every file the record names, its leftovers and the directories on
// its path that became empty, then every file of launcherFilesIn. A record
// line that could reach outside the program directory is skipped, and so are
// one that names a device or a name this system changes (Windows: "COM1",
// "nul.txt", "a.") and, when elevated, one that a link would carry out of it
// (logged). Files the player may edit (`playerFiles`, published paths) stay.
// A folder found at one of those names stays too, logged: the launcher makes
// folders only on the way to the files it installs, and removes those once
// empty. Nothing else is touched, the launcher at `launcherPath` neither
// (it may be the one running). Main thread of a process that starts no other
// thread.
void uninstall(const std::wstring& programDirectory, const std::wstring& launcherPath,
               const std::vector<std::wstring>& playerFiles = {});

// After a run that ended well with the list `entries`: removes each file the
// record names that the list no longer does, as the uninstall would (its
// ".gz" copy and emptied directories too), and writes the record anew
// without the files that are gone. Files the player may edit, the launcher
// (`launcherPath`) and its own files (launcherFilesIn) stay, whatever the
// record says; a file that cannot be removed stays in the record. Patcher
// thread.
void removeUnlistedFiles(const std::wstring& programDirectory, const std::vector<PatchFileEntry>& entries,
                         const std::vector<std::wstring>& playerFiles, const std::wstring& launcherPath);

} // namespace orvendal
