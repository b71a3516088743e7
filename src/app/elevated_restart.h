#pragma once
// Restarting the launcher with administrator rights through the system's
// standard elevation prompt (polkit's pkexec), for a report of files that the
// user's own rights could not change.

#include <string>

namespace orvendal {

inline constexpr const char* systemElevationProgram = "/usr/bin/pkexec";

// Starts `elevationProgram launcherPath -ignoreinstances` (no shell) and waits
// until the prompt is settled. Accepted: the elevation program has become the
// launcher (its command line now starts with `launcherPath`) or has ended
// with any status but 126 and 127. Refused: the program is missing or cannot
// start, or it ends with 126 (the user dismissed the prompt or is not
// allowed), 127 (no way to ask) or by a signal. Blocks the calling (window) thread while
// the prompt is open, as a modal system prompt does.
bool restartElevated(const std::string& launcherPath, const std::string& elevationProgram = systemElevationProgram);

} // namespace orvendal
