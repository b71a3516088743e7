#pragma once
// Files the player may edit (the build's playerFiles, e.g. a settings file
// the game writes): installed when missing, otherwise left as the player has
// them, and never removed by the launcher. Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// Whether the published path `path` (narrow, either separator) names one of
// `playerFiles` (published paths, wide, either separator).
bool isPlayerFile(std::string_view path, const std::vector<std::wstring>& playerFiles);

} // namespace orvendal
