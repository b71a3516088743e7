/*
 * Tests channel names and builds the URL folder of a channel; channelPath does not check its
 * argument, so a name must pass isChannelName first.
 */
#include "settings/channel.h"

#include "settings/build_settings.h"

#include <algorithm>

namespace orvendal {

bool isChannelName(std::string_view name)
{
    // Plain ranges keep the answer independent of the C locale.
    return !name.empty() && name.size() <= maxChannelNameLength && std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
           });
}

std::string channelPath(std::string_view channel)
{
    std::string path(patchPath);
    if (!channel.empty())
        path += "/" + std::string(channelsFolderName) + "/" + std::string(channel);
    return path;
}

} // namespace orvendal
