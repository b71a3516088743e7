#pragma once
// The branch the player chose (patcher/branches.h), kept in a small file in
// the program directory (chosenBranchFileName): the channel's name and a
// line feed, only a line feed for the default layout (patch/ itself).
// Written like the settings file: whole, beside itself, put in place in one
// rename. Elevated, nothing is written through a link that leads out of the
// program directory. The uninstall removes it (launcherFilesIn).

#include <optional>
#include <string>

namespace orvendal {

// The channel chosen: its name, or empty for the default layout; nullopt
// when there is no file or it holds anything else, which chooses nothing.
std::optional<std::string> chosenBranch(const std::wstring& programDirectory);

// Keeps `channel` (a channel name, or empty for the default layout) as the
// choice. False when it could not be written, the old choice left in place.
bool chooseBranch(const std::wstring& programDirectory, const std::string& channel);

} // namespace orvendal
