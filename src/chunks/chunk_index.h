#pragma once
// The chunk index of one file: the digests and sizes of its chunks in file
// order. Published under the SHA-256 of its own bytes, so it never changes.
//
// Layout (integers little-endian, no padding):
//   offset 0   8 bytes  magic "ORVCIDX1"
//          8   u32      minChunkSize     } the chunker's parameters; an index
//         12   u32      normalChunkSize  } made with others is refused
//         16   u32      maxChunkSize     }
//         20   u32      chunk count N (at most maxIndexChunks)
//         24   u64      file size (the sum of the chunk sizes)
//         32   N entries of 40 bytes: SHA-256 of the chunk (32 raw bytes),
//              u32 chunk size, u32 compressed size
// Every chunk but the last holds minChunkSize to maxChunkSize bytes, the last
// 1 to maxChunkSize; an empty file has no chunk.

#include "chunks/chunk_digest.h"
#include "chunks/chunker.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::chunks {

inline constexpr std::size_t indexHeaderSize = 32;
inline constexpr std::size_t indexEntrySize = 40;
// Caps that bound what a reader takes from a server: a chunk's compressed
// form (raw deflate of an incompressible chunk stays below it), the chunks of
// one file (about 64 GiB of data at the average chunk size) and so an index's
// bytes (40 MiB).
inline constexpr std::uint32_t maxCompressedChunkSize = maxChunkSize + 1024;
inline constexpr std::uint32_t maxIndexChunks = 1u << 20;
inline constexpr std::size_t maxIndexBytes = indexHeaderSize + std::size_t{maxIndexChunks} * indexEntrySize;

struct ChunkEntry {
    Digest digest{};                // SHA-256 of the uncompressed chunk: its name in the store
    std::uint32_t size = 0;         // uncompressed bytes
    std::uint32_t compressedSize = 0; // bytes of the stored (deflated) chunk
};

struct ChunkIndex {
    std::uint64_t fileSize = 0;
    std::vector<ChunkEntry> chunks;
};

// The index's bytes. The caller keeps to the rules above (parseIndex of the
// result gives `index` back).
std::string encodeIndex(const ChunkIndex& index);

struct ParsedIndex {
    std::optional<ChunkIndex> index; // set when the bytes are a sound index
    std::string problem;             // otherwise why not, e.g. "truncated: 72 bytes, 2 chunks need 112"
};

// Reads an index strictly: refuses bytes over maxIndexBytes, a wrong magic or
// other chunker parameters, a count over the cap, a length that is not the
// header plus the count's entries, a size or compressed size out of range,
// and chunk sizes that do not add up to the file size. Pure; any thread.
ParsedIndex parseIndex(std::string_view bytes);

} // namespace orvendal::chunks
