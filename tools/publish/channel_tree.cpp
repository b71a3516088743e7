/*
 * Maps channel names to the folders of a published tree and lists the names found there. The empty
 * string stands for the default layout throughout: channelOption returns it when the option is
 * absent, and the path and label functions take it like any other name.
 */
#include "channel_tree.h"

#include "settings/build_settings.h"
#include "settings/channel.h"

#include <algorithm>

namespace orvendal::publish {
namespace fs = std::filesystem;

fs::path channelDirectory(const fs::path& tree, std::string_view channel)
{
    return tree / channelFolder(channel);
}

std::string channelFolder(std::string_view channel)
{
    // A leading slash would make the operator/ in channelDirectory discard tree, so the first
    // character of channelPath's result is dropped.
    return channelPath(channel).substr(1);
}

fs::path storeDirectory(const fs::path& tree)
{
    return tree / std::string(patchPath.substr(1));
}

Result<std::string> channelOption(const Options& options)
{
    std::optional<std::string> name = options.optional("channel");
    if (!name)
        return std::string();
    if (!isChannelName(*name))
        return Failure{ExitCode::Usage, "option '--channel': '" + *name + "' is no channel name (1 to " +
                                            std::to_string(maxChannelNameLength) +
                                            " letters a-z, digits and '-')"};
    return std::move(*name);
}

std::vector<std::string> channelFolders(const fs::path& tree)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(storeDirectory(tree) / std::string(channelsFolderName), ec)) {
        // An entry whose type cannot be read counts as no directory and is left out, without
        // ending the listing.
        std::error_code typeError;
        if (entry.is_directory(typeError))
            names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string channelLabel(std::string_view channel)
{
    return channel.empty() ? std::string("the default layout") : "channel " + std::string(channel);
}

} // namespace orvendal::publish
