/*
 * Round-trips the player's choice through one small file: the name is written as given and checked
 * only when read back.
 */
#include "patcher/chosen_branch.h"

#include "patcher/launcher_file.h"
#include "settings/build_settings.h"
#include "settings/channel.h"

namespace orvendal {

std::optional<std::string> chosenBranch(const std::wstring& programDirectory)
{
    // A name, its line end and no more: anything longer is no choice.
    std::optional<std::string> read = readLauncherFile(programDirectory, chosenBranchFileName, maxChannelNameLength + 2);
    if (!read)
        return std::nullopt;
    std::string content = std::move(*read);
    // The line feed goes first, since it hides a carriage return: "beta\r\n" becomes "beta".
    if (content.ends_with("\n"))
        content.pop_back();
    if (content.ends_with("\r"))
        content.pop_back();
    // Empty content skips the name check because it means the default layout, not a missing
    // choice.
    if (!content.empty() && !isChannelName(content))
        return std::nullopt;
    return content;
}

bool chooseBranch(const std::wstring& programDirectory, const std::string& channel)
{
    return writeLauncherFile(programDirectory, chosenBranchFileName, channel + "\n");
}

} // namespace orvendal
