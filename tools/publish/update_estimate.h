#pragma once
// What an update to a newly published version costs a player on the version
// before it: the bytes a launcher that knows chunk data fetches, beside the
// whole gzip copies an older launcher fetches.

#include "checksum_list.h"
#include "chunks/chunk_list.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvendal::publish {

struct UpdateEstimate {
    std::int32_t previousVersion = 0;
    std::size_t changedFiles = 0;    // listed with another size or CRC-32 than before, or new
    std::uint64_t withChunks = 0;    // indexes and missing chunks, or the gzip copy where that is less
    std::uint64_t gzipCopies = 0;    // the gzip copies of the changed files (that have one)
};

// Compares `lines` and `chunkList` of `version` with the highest version
// below it published under `channelDirectory` (its checksums.txt and
// chunks.txt, read as this tool wrote them; indexes from the store under
// `storeDirectory`). A file counts as unchanged when
// size and CRC-32 match (the launcher's check); a changed file with an index
// costs it and the stored size of every chunk the old version's index lacks
// (all of them for a file it had no index of), capped at its gzip copy
// when it has one (the launcher's fallback); any other changed file costs its
// gzip copy. nullopt when no earlier version
// is there or its list cannot be read. Reads files only; calling thread.
std::optional<UpdateEstimate> estimateUpdate(const std::filesystem::path& channelDirectory,
                                             const std::filesystem::path& storeDirectory, std::int32_t version,
                                             const std::vector<ChecksumLine>& lines,
                                             const std::vector<chunks::ChunkListEntry>& chunkList,
                                             const char* codePage);

} // namespace orvendal::publish
