#pragma once
// Channels: trees of their own on one update server. A launcher of channel
// NAME reads what it would read under patch/ (version document, news,
// launcher, version folders) under patch/channels/NAME/ instead; the chunk
// store stays at patch/chunks/ for every channel, so data that channels
// share is stored and cached once. No channel (the empty name) is patch/
// itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvendal {

inline constexpr std::size_t maxChannelNameLength = 32;

// The folder under patch/ that holds the channels.
inline constexpr std::string_view channelsFolderName = "channels";

// 1 to maxChannelNameLength letters a-z, digits and '-': a name that is one
// folder of a URL and of a path, alike on every system, and needs no
// escaping.
bool isChannelName(std::string_view name);

// The URL path of the channel's folder: "/patch" for no channel,
// "/patch/channels/NAME" for `channel` NAME (which isChannelName accepts).
std::string channelPath(std::string_view channel);

} // namespace orvendal
