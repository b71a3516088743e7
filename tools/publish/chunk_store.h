#pragma once
// The tree's chunk store, TREE/patch/chunks/, shared by every version: each
// chunk and each index is written once under its digest (a new file moved
// into place whole), so a version adds only what no earlier one stored, and
// nothing there ever changes.

#include "chunks/chunk_list.h"
#include "chunks/chunk_index.h"
#include "chunks/chunker.h"
#include "failure.h"
#include "sha256.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace orvendal::publish {

// Files from this size on get a chunk index; smaller ones keep only their
// gzip copy.
inline constexpr std::uint64_t chunkedFileMinimum = 1u << 20;

struct StoredFile {
    bool indexed = false;             // false: more chunks than an index may hold
    chunks::ChunkListEntry entry;     // path left empty
    std::size_t chunks = 0;
    std::size_t chunksAdded = 0;      // chunks the store did not hold before
    std::uint64_t bytesAdded = 0;     // stored bytes of those chunks and a new index
};

// Cuts one file into chunks as its bytes are fed, stores every chunk the
// store under `patchDirectory` lacks (deflated at zlib `level`) and, at the
// end, the index. One object per file; objects for different files may run
// on different threads at once, even with chunks in common.
class ChunkWriter {
public:
    ChunkWriter(std::filesystem::path patchDirectory, int level);

    // OutputProblem when a chunk cannot be stored; feed no more after one.
    Status feed(std::span<const unsigned char> block);
    // Stores the index after the last chunk. OutputProblem when a chunk or the
    // index cannot be stored or a digest cannot be computed.
    Result<StoredFile> finish();

private:
    void store(std::span<const unsigned char> chunk);

    std::filesystem::path patch_;
    int level_;
    chunks::Chunker chunker_;
    Sha256 fileSha_;
    chunks::ChunkIndex index_;
    StoredFile result_;
    bool overCap_ = false;
    Status problem_;
};

} // namespace orvendal::publish
