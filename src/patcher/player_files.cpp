/*
 * Decides whether a published path names a player-editable file by comparing the keys
 * platform::sameFileKey gives for both.
 */
#include "patcher/player_files.h"

#include "platform/file_system.h"
#include "settings/paths.h"

#include <algorithm>

namespace orvendal {

bool isPlayerFile(std::string_view path, const std::vector<std::wstring>& playerFiles)
{
    if (playerFiles.empty())
        return false;
    // Computed once, since it stays the same for the whole search.
    const std::wstring key = platform::sameFileKey(toWide(path));
    return std::any_of(playerFiles.begin(), playerFiles.end(),
                       [&](const std::wstring& file) { return platform::sameFileKey(file) == key; });
}

} // namespace orvendal
