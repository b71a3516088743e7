#pragma once
// Checking a whole published tree the way the launcher will read it.

#include "platform/executable_kind.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

struct VerifyRequest {
    std::filesystem::path tree;
    std::string channel; // the channel checked (channel_tree.h); empty: the default layout
    std::vector<std::string> publicKeys; // PEM; a document passes under any of them
    const char* codePage = nullptr;      // iconv name the paths are published in
    // The system the published launcher must be for; any known one when unset.
    std::optional<platform::ExecutableKind> system;
    std::int64_t now = 0; // seconds since the Unix epoch, UTC: what `expires` is held against
    std::size_t threads = 1; // that check copies and chunk data
};

struct VerifyReport {
    // One line per problem, "<file relative to the tree>: <what is wrong>",
    // in a fixed order: version document, launcher, file list, chunk list,
    // gzip copies in list order, chunk data in list order, news. Empty when
    // the tree is sound.
    std::vector<std::string> problems;
    // Things that work but are likely unintended, same form.
    std::vector<std::string> warnings;
    std::int32_t gameVersion = 0;
    std::size_t files = 0;
};

// Checks one channel of the tree (its folder's documents, launcher and
// versions, and the chunks of the shared store they name):
// latest.txt/latest.sig (signature, INI syntax, game_version > 0,
// patch_info_checksum and chunk_list_checksum 64 lower-case hex digits,
// expires an RFC 3339 time, warning when it is not in UTC, or not a day
// after `now`), latest_launcher.exe against launcher_checksum and
// launcher_size and for being an executable of a known kind (or of
// `system`) when launcher_version is above 102 or launcher_checksum is
// given, the version's
// checksums.txt/checksums.sig (signature, the SHA-256 patch_info_checksum
// names when it is given, every line well-formed with a safe, unique path),
// every listed gzip copy (present, listed size, SHA-256, unpacks by the
// launcher's rules to the listed size and CRC-32), the version's chunk data
// when chunks.txt or chunks.sig is there or chunk_list_checksum names it
// (signature, the SHA-256 chunk_list_checksum names, every line well-formed
// and naming a listed file of its size, every index and chunk present, named
// by its digest and within the caps, the chunks rebuilding the gzip copy's
// content), every file listed with gzip size 0 (named by the chunk list,
// with its SHA-256, its chunks rebuilding it to the listed CRC-32), and
// news.txt/news.sig when either is present. Gzip copies are checked on
// `threads` threads, a copy on each, and a file's chunks on all of them, with
// progress on stderr; returns after all checks.
VerifyReport verifyTree(const VerifyRequest& request);

} // namespace orvendal::publish
