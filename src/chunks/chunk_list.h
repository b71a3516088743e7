#pragma once
// The chunk list of a version, `patch/V/chunks.txt` (signed in chunks.sig
// like checksums.txt): one line per file that has a chunk index, five
// tab-separated fields, each line ended by a line feed, sorted by path bytes:
//   path   the file's published path, as in checksums.txt
//   size   the file's size in bytes (plain decimal)
//   sha256 SHA-256 of the whole uncompressed file (64 lower-case hex digits)
//   index  SHA-256 of the index's bytes, its name in the store
//   index size  the index's bytes (plain decimal, at most maxIndexBytes)
// A file that checksums.txt lists and this list does not is published as its
// gzip copy only. Where the store keeps things, relative to `patch/`:
//   chunks/index/<index digest>.index
//   chunks/<first two digits of the chunk digest>/<chunk digest>.chunk

#include "chunks/chunk_digest.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::chunks {

inline constexpr std::string_view chunkListName = "chunks.txt";
inline constexpr std::string_view chunkListSignatureName = "chunks.sig";

struct ChunkListEntry {
    std::string path; // published bytes
    std::uint64_t size = 0;
    Digest sha256{};
    Digest index{};
    std::uint64_t indexSize = 0;
};

// Store paths relative to the `patch/` directory, '/'-separated.
std::string indexStorePath(const Digest& index);
std::string chunkStorePath(const Digest& chunk);

// The list's text, lines in the order given.
std::string formatChunkList(const std::vector<ChunkListEntry>& entries);

struct ParsedChunkList {
    std::vector<ChunkListEntry> entries; // the well-formed lines, in order
    std::vector<std::string> problems;   // "line N: reason" for every other line
};

// Reads the list strictly in the form formatChunkList writes: exactly five
// non-empty fields, sizes in plain decimal (no sign, no leading zero, at
// most 2^63 - 1), an index size from the header's to maxIndexBytes, digests
// as 64 lower-case hex digits, a path without control characters that no
// earlier line named, and a line feed after the last line. Pure; any thread.
ParsedChunkList parseChunkList(std::string_view text);

} // namespace orvendal::chunks
