#pragma once
// Rolling a game back: installed launchers ignore a published game_version
// that is not above the one they have (replay protection), so an older
// release goes out again under a new, higher version number.

#include "failure.h"
#include "file_io.h"
#include "signing.h"
#include "signing_options.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::publish {

struct RollbackRequest {
    std::filesystem::path tree;
    std::string channel;            // empty: the default layout
    std::int32_t from = 0;          // the release to go back to
    std::int32_t as = 0;            // the version it is published as
    const char* codePage = nullptr; // iconv name the paths are published in
    Existing existing = Existing::Keep;
};

struct RollbackSummary {
    std::size_t files = 0;
    std::uint64_t gzipBytes = 0;
    std::size_t linked = 0; // copies shared with the old release through hard links
};

// Publishes release `from`'s files as version `as`: the same file list,
// signed with `key`, and the stored gzip copies (of every file that has one;
// a file listed with gzip size 0 goes by its chunk data alone), each checked
// against the list first and shared through a hard link where the file
// system allows (copied otherwise), and its chunk list when it has one,
// signed again (the indexes and chunks stay in the shared store). The
// version directory is assembled and moved into place as `release` does.
// InputProblem when `from`'s list or chunk list is missing, not signed by one
// of `trusted` or malformed, when a stored copy is missing or differs from
// the list, when the chunk list names a file the list does not (with that
// size) or an index the store lacks, when a file without a copy has no chunk
// data, or when `as` is not above `from` and above the game_version
// latest.txt publishes; OutputProblem as for `release`.
Result<RollbackSummary> republishRelease(const RollbackRequest& request, const SigningKey& key,
                                         const std::vector<TrustedKey>& trusted);

} // namespace orvendal::publish
