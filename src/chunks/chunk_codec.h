#pragma once
// One chunk as the store holds it: a raw DEFLATE stream (RFC 1951, no zlib
// or gzip wrapper) of the chunk's bytes, named by their SHA-256. Pure
// functions on memory; any thread.

#include "chunks/chunk_index.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvendal::chunks {

// The stored form of `chunk` (at most maxChunkSize bytes) at zlib `level`
// (1..9); nullopt when zlib fails or the result would exceed
// maxCompressedChunkSize.
std::optional<std::string> deflateChunk(std::span<const unsigned char> chunk, int level);

struct OpenedChunk {
    std::optional<std::string> data; // the chunk's bytes when everything matched
    std::string problem;             // otherwise why not, e.g. "SHA-256 differs from its name"
};

// Unpacks a stored chunk and holds it to its index entry: `stored` must have
// the entry's compressed size, be one whole deflate stream with nothing after
// it, unpack to exactly the entry's size (never more is produced, whatever
// the stream says) and have the entry's digest.
OpenedChunk openChunk(std::string_view stored, const ChunkEntry& entry);

} // namespace orvendal::chunks
