#include "patcher/chosen_branch.h"

#include "patcher/elevated_changes.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"
#include "settings/build_settings.h"
#include "settings/channel.h"

#include <cstdio>

namespace orvendal {

std::optional<std::string> chosenBranch(const std::wstring& programDirectory)
{
    std::string content;
    if (std::FILE* file = platform::openFile(programDirectory + std::wstring(chosenBranchFileName), "rb")) {
        // A name, its line end and no more: anything longer is no choice.
        char buffer[maxChannelNameLength + 3];
        content.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    } else {
        return std::nullopt;
    }
    if (content.ends_with("\n"))
        content.pop_back();
    if (content.ends_with("\r"))
        content.pop_back();
    if (!content.empty() && !isChannelName(content))
        return std::nullopt;
    return content;
}

bool chooseBranch(const std::wstring& programDirectory, const std::string& channel)
{
    platform::StagedFile choice(programDirectory + std::wstring(chosenBranchFileName));
    if (!mayChange(programDirectory, choice.target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, choice.path(), LinkAtEnd::Followed))
        return false;
    std::FILE* file = choice.open("wb");
    if (!file)
        return false;
    const std::string content = channel + "\n";
    std::fwrite(content.data(), 1, content.size(), file);
    if (!choice.commit())
        return false;
    platform::flushDirectory(programDirectory);
    return true;
}

} // namespace orvendal
