#pragma once
// The tree's chunk store, TREE/patch/chunks/, shared by every version: each
// chunk and each index is written once under its digest (a new file moved
// into place whole), so a version adds only what no earlier one stored, and
// nothing there ever changes.

#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "failure.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace orvendal::publish {

// Files from this size on get a chunk index; smaller ones keep only their
// gzip copy.
inline constexpr std::uint64_t chunkedFileMinimum = 1u << 20;

struct StoredChunk {
    chunks::ChunkEntry entry; // digest, size and the stored size of the object in the store
    bool added = false;       // the store did not hold it before
};

// Stores `chunk` (deflated at zlib `level`) in the store under
// `patchDirectory` unless it holds it already; a chunk stored earlier,
// perhaps deflated by another zlib, counts with its own size. Several threads
// may store chunks at once, the same chunk included: one of them adds it.
// OutputProblem when the chunk cannot be hashed, compressed or written, or
// the store holds something under its name that is no stored chunk.
Result<StoredChunk> storeChunk(const std::filesystem::path& patchDirectory, std::span<const unsigned char> chunk,
                               int level);

struct StoredFile {
    bool indexed = false;             // false: more chunks than an index may hold
    chunks::ChunkListEntry entry;     // path left empty
    std::size_t chunks = 0;
    std::size_t chunksAdded = 0;      // chunks the store did not hold before
    std::uint64_t bytesAdded = 0;     // stored bytes of those chunks and a new index
};

// Stores the index of a file whose chunks are stored (`index`, with the
// file's SHA-256 `fileSha256`) and describes the file for the chunk list;
// chunksAdded and bytesAdded are the caller's to fill, bytesAdded then
// grown by the index when it is new. OutputProblem as storeChunk.
Result<StoredFile> storeIndex(const std::filesystem::path& patchDirectory, const chunks::ChunkIndex& index,
                              const chunks::Digest& fileSha256);

} // namespace orvendal::publish
