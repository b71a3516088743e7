#pragma once
// Where the chunks of a file on the disk lie: what a rebuild takes the
// chunks it already has from. Known from the file's chunk index, or from a
// cut of its bytes (the chunker, and each chunk's SHA-256).

#include "chunks/chunk_digest.h"
#include "chunks/chunk_index.h"
#include "chunks/chunker.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvendal::chunks {

struct PlacedChunk {
    Digest digest{};
    std::int64_t offset = 0;
    std::uint32_t size = 0;
};

// In file order, each chunk starting where the one before ends.
using ChunkLayout = std::vector<PlacedChunk>;

// The layout of the file `index` describes. Pure; any thread.
ChunkLayout layoutOf(const ChunkIndex& index);

// Cuts a file fed in pieces of any size as the publisher cut its file and
// takes each chunk's SHA-256. One object per file and thread.
class LayoutCutter {
public:
    void feed(const void* data, std::size_t size);
    // The layout of everything fed; nullopt when the system could not hash.
    // Once only.
    std::optional<ChunkLayout> finish();

private:
    void take(std::span<const unsigned char> chunk);

    Chunker chunker_;
    ChunkLayout layout_;
    std::int64_t offset_ = 0;
    bool hashed_ = true;
};

} // namespace orvendal::chunks
