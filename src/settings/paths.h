#pragma once
// Path and text helpers. Local paths are wide text built with backslashes;
// the file layer (platform/file_system.h) hands them to the system, on Linux
// with slashes, so there a file name containing a backslash cannot be
// represented.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// Full path of the running executable, as the system reports it (on Linux
// byte for byte, see platform::widePath). Empty if it cannot be read.
std::wstring moduleFilePath();

// moduleFilePath() cut before its last separator; the whole path if it has none.
std::wstring moduleDirectory();

// Position of the last backslash or slash; nullopt for an empty text or none.
std::optional<std::size_t> findLastSeparator(std::wstring_view path);

// Creates every directory on `path` up to its last separator (both separators
// count); the file name itself is never created. False when a directory could
// not be created for another reason than "already exists" or "access denied";
// directories created before the failure stay.
bool createParentDirectories(std::wstring_view path);

// The file name with its extension; directories dropped. Each component is
// limited to 255 characters.
std::wstring fileNameOf(std::wstring_view path);

// Narrow text in the build's ANSI code page (ansiCodePage(), the code page
// published paths and documents are written in) to wide text, ending at the
// first NUL, on both systems and whatever code page the player's system
// uses. Bytes the code page does not define become its replacement
// character. Empty when the system lacks the code page, which a run rules
// out first (platform::isAnsiAvailable).
std::wstring toWide(std::string_view narrow);

// The launcher's log file and the one of the run before, beside the
// launcher at `launcherPath` and named after it: "Velquin.log" and
// "Velquin.previous.log" for "Velquin.exe".
struct LogFilePaths {
    std::wstring current;
    std::wstring previous;
};
LogFilePaths logFilePaths(std::wstring_view launcherPath);

// Starts `path` through the system's shell: a program directly (detached,
// not waited for, with `parameters` as its single argument when not empty),
// anything else with the desktop's default handler. True when the start was
// accepted; false for a missing file.
bool launchProgram(std::wstring_view path, std::wstring_view parameters);

// launchProgram with a list of arguments, each reaching the program as it is.
bool launchProgram(std::wstring_view path, const std::vector<std::wstring>& arguments);

} // namespace orvendal
