#pragma once
// The server-side gzip copy of one game file, with the digests the file list
// publishes for it.

#include "failure.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace orvendal::publish {

struct GzipCopy {
    std::uint64_t size = 0;     // bytes of the game file
    std::uint64_t gzipSize = 0; // bytes of the gzip copy
    std::uint32_t crc32 = 0;    // CRC-32 of the game file
    std::string sha256;         // SHA-256 of the gzip copy, 64 lower-case hex digits
};

// Compresses `source` at zlib `level` (1..9) into the new file `destination`
// (mode 0644; it must not exist). The gzip header holds no time stamp and no
// file name, so equal input gives equal bytes. A source that is not the
// regular file of `expectedSize` bytes the caller found is an InputProblem;
// a write failure is an OutputProblem. On failure `destination` is removed.
// `bytesRead` grows as the source is read. `alsoRead`, when given, sees every
// block of the source as it is read, so that other products of the file come
// from the very bytes the copy holds; its failure ends the copy with it.
// Safe to run on several threads at once for different files.
using ReadObserver = std::function<Status(std::span<const unsigned char> block)>;
Result<GzipCopy> writeGzipCopy(const std::filesystem::path& source, std::uint64_t expectedSize,
                               const std::filesystem::path& destination, int level,
                               std::atomic<std::uint64_t>& bytesRead, const ReadObserver& alsoRead = {});

} // namespace orvendal::publish
