#pragma once
// What a tree's `patch/latest.txt` publishes now, read before a command
// replaces it: the game version launchers are on and the launcher they are
// offered.

#include "failure.h"
#include "signing_options.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

struct PublishedVersion {
    std::string text;             // the document's bytes
    bool verified = false;        // latest.sig verifies `text` under one of the trusted keys
    bool wellFormed = false;      // the launcher's INI reader reads it
    std::int32_t gameVersion = 0; // as launchers read the values (toInt); 0 when not well-formed
    std::int32_t launcherVersion = 0;
    std::string launcherChecksum;
    std::int32_t launcherSize = 0;
    std::string expires; // empty when there is none
    // A staged rollout under way: its version and share; 0 when none.
    std::int32_t rolloutVersion = 0;
    std::int32_t rolloutPercent = 0;
};

// The latest.txt in `channelDirectory` (channel_tree.h) as launchers would
// take it; nullopt when there is none. A missing or foreign latest.sig makes it unverified, not a
// failure. InputProblem naming the file when it exists and cannot be read.
Result<std::optional<PublishedVersion>> readPublishedVersion(const std::filesystem::path& channelDirectory,
                                                             const std::vector<TrustedKey>& trusted);

} // namespace orvendal::publish
