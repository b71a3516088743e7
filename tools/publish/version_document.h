#pragma once
// The version document `TREE/patch/latest.txt` with its signature
// `latest.sig`, and the published launcher `TREE/patch/latest_launcher.exe`.

#include "failure.h"
#include "signing.h"
#include "signing_options.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

struct VersionDocument {
    std::int32_t gameVersion = 0;
    std::int32_t launcherVersion = 0; // hundredths; above this build's 102 makes launchers update themselves
    std::string launcherChecksum;     // SHA-256 of latest_launcher.exe, 64 lower-case hex digits, or empty
    std::int32_t launcherSize = 0;
    std::int32_t updateServers = 1;
};

// Refuses to point launchers at game version `gameVersion` unless the tree
// holds its file list, signed by one of `trusted`: launchers would end every
// run with "Loading patch info failed!" or a failed verification.
// InputProblem naming the file.
Status checkReleasedList(const std::filesystem::path& tree, std::int32_t gameVersion,
                         const std::vector<TrustedKey>& trusted);

// The launcher version built into the executable `file` (the marker of
// settings/launcher_version_marker.h). InputProblem naming the file when it
// holds none, or several that differ.
Result<std::int32_t> builtInLauncherVersion(const std::filesystem::path& file);

// One "key=value" line per key, each ended by a line feed, in the order
// game_version, launcher_version, launcher_checksum, launcher_size,
// update_servers. Values must not hold line ends, '#' or ';'.
std::string formatVersionDocument(const VersionDocument& document);

struct VersionRequest {
    std::filesystem::path tree;
    VersionDocument document;
    // When set, copied byte for byte to latest_launcher.exe; its digest and
    // size fill the document unless overridden below.
    std::optional<std::filesystem::path> launcher;
    std::optional<std::string> checksumOverride;
    std::optional<std::int32_t> sizeOverride;
};

// Writes the launcher copy (if any), then latest.txt and latest.sig, each
// replaced in one step. Returns the document as published. InputProblem when
// the launcher cannot be read or has 2 GiB or more; OutputProblem when the
// tree cannot be written.
Result<VersionDocument> publishVersion(const VersionRequest& request, const SigningKey& key);

} // namespace orvendal::publish
