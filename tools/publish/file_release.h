#pragma once
// What a release publishes of one game file, made on every core: the file
// is read once, and while one thread reads it, takes its CRC-32 and SHA-256
// and cuts it into chunks, the blocks of its gzip copy and its chunks are
// compressed and stored by the tasks it hands to a WorkQueue.

#include "chunk_store.h"
#include "failure.h"
#include "game_scan.h"
#include "gzip_copy.h"
#include "work_queue.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvendal::publish {

struct FileReleaseOptions {
    std::filesystem::path patchDirectory; // holds the chunk store
    int level = 6;                        // zlib level of copies and chunks
    bool chunks = true;                   // files of chunkedFileMinimum or more get chunk data
    bool chunksOnly = false;              // and then no gzip copy, unless their chunks overflow an index
};

struct FileRelease {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::optional<GzipCopy> copy;     // unset: published as chunks only
    std::optional<StoredFile> stored; // the file's chunks, when it has chunk data
};

// Publishes `file` (its size as the scan found it): its gzip copy at
// `copyPath` (whose directory exists) unless it is published as chunks
// only, and its chunks and index in the store. The chunks are cut from the
// very bytes the copy is made of. A source that is no longer the regular file
// of that size is an InputProblem; a write failure an OutputProblem; on
// failure the copy is removed (chunks stored stay, named by no list).
// `bytesRead` grows as the file is read. Runs as a job of `queue`.
Result<FileRelease> releaseFile(WorkQueue& queue, const GameFile& file, const std::filesystem::path& copyPath,
                                const FileReleaseOptions& options, std::atomic<std::uint64_t>& bytesRead);

// What a WorkQueue of a release may hold in memory for `threads` threads:
// enough blocks and chunks in flight to keep them all busy.
std::uint64_t releaseMemoryBudget(std::size_t threads);

} // namespace orvendal::publish
