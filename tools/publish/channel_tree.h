#pragma once
// Channels of a published tree (settings/channel.h): a channel's documents,
// launcher and version folders lie in TREE/patch/channels/NAME/, those of
// the default layout in TREE/patch/; the chunk store TREE/patch/chunks/
// serves them all.

#include "command_line.h"
#include "failure.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

// TREE/patch for no channel (the empty name), TREE/patch/channels/NAME for
// channel NAME.
std::filesystem::path channelDirectory(const std::filesystem::path& tree, std::string_view channel);

// The same relative to the tree, with slashes: how problems name its files.
std::string channelFolder(std::string_view channel);

// TREE/patch: the folder the chunk store's paths (chunks/...) start in.
std::filesystem::path storeDirectory(const std::filesystem::path& tree);

// --channel NAME: the name, or empty when the option is absent. Usage
// failure for a name launchers could not be built for.
Result<std::string> channelOption(const Options& options);

// The names of the folders in TREE/patch/channels, sorted; invalid names
// too (verify reports them). Empty when the tree has no channel.
std::vector<std::string> channelFolders(const std::filesystem::path& tree);

// How a message names a channel: "channel NAME", or "the default layout".
std::string channelLabel(std::string_view channel);

} // namespace orvendal::publish
