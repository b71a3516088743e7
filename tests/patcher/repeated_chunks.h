#pragma once
// A file whose chunk index names every chunk twice: what an archive that
// holds a region twice publishes, and what a hostile signing server can
// publish to make a rebuild hold as much as it can. Shared by the delta
// update tests and the benchmark.

#include "chunks/chunk_index.h"
#include "chunks/chunker.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace orvendal::test {

// `chunks` distinct chunks of the largest size, each almost all zeros (a few
// hundred bytes stored), each twice: the second time half the file later
// (`farApart`) or right after the first. The chunker cuts such a file at
// exactly these chunks: past a chunk's first bytes its zeros never give a
// cut point, so the publisher's own index names each chunk twice.
inline std::string repeatedChunks(std::size_t chunks, bool farApart)
{
    const std::size_t size = chunks::maxChunkSize;
    std::string file(2 * chunks * size, '\0');
    for (std::size_t k = 0; k < chunks; ++k) {
        const std::uint64_t mark = k + 1;
        for (std::size_t copy = 0; copy < 2; ++copy) {
            const std::size_t at = farApart ? (copy * chunks + k) * size : (2 * k + copy) * size;
            std::memcpy(&file[at], &mark, sizeof mark);
        }
    }
    return file;
}

// Whether `index` is that of repeatedChunks(chunks, farApart).
inline bool namesEachChunkTwice(const chunks::ChunkIndex& index, std::size_t chunks, bool farApart)
{
    if (index.chunks.size() != 2 * chunks)
        return false;
    for (std::size_t k = 0; k < chunks; ++k) {
        const chunks::ChunkEntry& first = index.chunks[farApart ? k : 2 * k];
        const chunks::ChunkEntry& second = index.chunks[farApart ? chunks + k : 2 * k + 1];
        if (first.digest != second.digest || first.size != chunks::maxChunkSize)
            return false;
    }
    return true;
}

} // namespace orvendal::test
