/*
 * Lists where each chunk of a file starts by summing chunk sizes, taken from a parsed index or
 * found by cutting and hashing the bytes.
 */
#include "chunks/chunk_layout.h"

namespace orvendal::chunks {

ChunkLayout layoutOf(const ChunkIndex& index)
{
    ChunkLayout layout;
    layout.reserve(index.chunks.size());
    std::int64_t offset = 0;
    for (const ChunkEntry& chunk : index.chunks) {
        layout.push_back({chunk.digest, offset, chunk.size});
        offset += chunk.size;
    }
    return layout;
}

void LayoutCutter::feed(const void* data, std::size_t size)
{
    chunker_.feed(data, size, [this](std::span<const unsigned char> chunk) { take(chunk); });
}

std::optional<ChunkLayout> LayoutCutter::finish()
{
    // Flushes the chunk still buffered, so hashed_ and layout_ are final only after this call.
    chunker_.finish([this](std::span<const unsigned char> chunk) { take(chunk); });
    if (!hashed_)
        return std::nullopt;
    return std::move(layout_);
}

void LayoutCutter::take(std::span<const unsigned char> chunk)
{
    const std::optional<Digest> digest = sha256Of(chunk.data(), chunk.size());
    // One failed hash gives up the whole layout: a missing entry would leave a gap between
    // neighbours, so nothing more is appended.
    if (!digest)
        hashed_ = false;
    else if (hashed_)
        layout_.push_back({*digest, offset_, static_cast<std::uint32_t>(chunk.size())});
    offset_ += static_cast<std::int64_t>(chunk.size());
}

} // namespace orvendal::chunks
