#pragma once
// The version document `TREE/patch/latest.txt` with its signature
// `latest.sig`, and the published launcher `TREE/patch/latest_launcher.exe`.

#include "failure.h"
#include "platform/executable_kind.h"
#include "published_version.h"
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
    // SHA-256 of the version's checksums.txt and chunks.txt as the tree holds
    // them: a launcher takes only the lists with these digests, so a mirror
    // cannot serve another version's genuine lists under this version.
    std::string patchInfoChecksum;                // empty: not published
    std::optional<std::string> chunkListChecksum; // the version has no chunk data
    std::optional<std::string> expires;           // RFC 3339 UTC; launchers refuse the document after it
    // A staged rollout: `version` for `percent` of the installations, whose
    // launchers draw a bucket; the others, and every launcher that knows no
    // rollout, stay on gameVersion. 0: none.
    struct Rollout {
        std::int32_t version = 0;
        std::int32_t percent = 0;
        std::string patchInfoChecksum;
        std::optional<std::string> chunkListChecksum;
    };
    std::optional<Rollout> rollout;
};

// The digests that bind a released version's lists to the version document.
struct ReleasedLists {
    std::string patchInfoChecksum;
    std::optional<std::string> chunkListChecksum;
    // Files listed with gzip size 0 (release --chunks-only): only launchers
    // that install from chunks can install them.
    std::size_t chunksOnlyFiles = 0;
};

// Refuses to point launchers at game version `gameVersion` unless
// `channelDirectory` (channel_tree.h) holds its file list, signed by one of `trusted`, and, when the version has
// chunk data, its chunk list signed so too: launchers would end every run
// with "Loading patch info failed!" or a failed verification, or fall back
// to whole gzip copies, which a file published as chunks only does not have
// (such a version without its chunk list is refused too). Returns the
// digests of the lists as verified. InputProblem naming the file.
Result<ReleasedLists> checkReleasedLists(const std::filesystem::path& channelDirectory, std::int32_t gameVersion,
                                         const std::vector<TrustedKey>& trusted);

// Refuses to publish `launcherVersion` with the launcher entries `published`
// offers (a verified document with a launcher_checksum) unless the
// latest_launcher.exe in `channelDirectory` backs them: present, built as `launcherVersion`, with
// the published SHA-256 and size, and for `system` when given. Launchers
// would otherwise download a file they refuse, or one that finds a newer
// launcher published at every start. InputProblem naming the file.
Status checkKeptLauncher(const std::filesystem::path& channelDirectory, const PublishedVersion& published,
                         std::int32_t launcherVersion, std::optional<platform::ExecutableKind> system);

// The launcher version built into the executable `file` (the marker of
// settings/launcher_version_marker.h). InputProblem naming the file when it
// holds none, or several that differ.
Result<std::int32_t> builtInLauncherVersion(const std::filesystem::path& file);

// One "key=value" line per key, each ended by a line feed, in the order
// game_version, launcher_version, launcher_checksum, launcher_size,
// update_servers, then patch_info_checksum, chunk_list_checksum, the
// rollout's rollout_version, rollout_percent, rollout_patch_info_checksum and
// rollout_chunk_list_checksum, and expires when the document has them. Values must not hold line ends, '#' or ';'.
std::string formatVersionDocument(const VersionDocument& document);

struct VersionRequest {
    std::filesystem::path tree;
    std::string channel; // empty: the default layout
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
