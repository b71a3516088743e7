#pragma once
// The server-side gzip copy of one game file, compressed in blocks that any
// thread may compress: one gzip member whose deflate stream is cut every
// gzipBlockSize bytes of input. Each block is compressed on its own, primed
// with the 32 KiB of input before it and ended by a sync flush (the last one
// by the end of the stream), so that the blocks join into one stream that
// unpacks as if it had been compressed in one pass. The bytes depend only on
// the input and the level, not on which thread compressed which block; a file
// of one block gets exactly what zlib writes for it in one pass. The gzip
// header holds no time stamp and no file name.

#include "failure.h"
#include "in_order.h"
#include "transfer/sha256_stream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace orvendal::publish {

inline constexpr std::size_t gzipBlockSize = std::size_t{1} << 20;
// What deflate can refer back to: the part of the input before a block that
// primes its compression.
inline constexpr std::size_t deflateWindowSize = 32768;

struct GzipCopy {
    std::uint64_t size = 0;     // bytes of the game file
    std::uint64_t gzipSize = 0; // bytes of the gzip copy
    std::uint32_t crc32 = 0;    // CRC-32 of the game file
    std::string sha256;         // SHA-256 of the gzip copy, 64 lower-case hex digits
};

// Block `block` of a copy at zlib `level` (1..9), compressed after the input
// `dictionary` (the up to 32 KiB before it; empty for the first block). The
// first block starts with the gzip header; every block but the last ends with
// a sync flush, the last ends the deflate stream (the gzip trailer follows
// it). nullopt when zlib fails. Pure; any thread.
std::optional<std::string> deflateGzipBlock(std::span<const unsigned char> block,
                                            std::span<const unsigned char> dictionary, bool first, bool last,
                                            int level);

// Writes the compressed blocks of one copy into its file in block order,
// whatever order they are handed over in, with the SHA-256 of what it
// writes. Any thread may hand over a block; the one that hands over the
// block the file waits for writes it and every later one already there.
class GzipCopyWriter {
public:
    // `freed` is told, on the thread that wrote (or dropped) a block, of the
    // bytes the block was handed over with.
    GzipCopyWriter(std::filesystem::path destination, std::function<void(std::uint64_t)> freed);
    // Removes the file unless finish() succeeded.
    ~GzipCopyWriter();
    GzipCopyWriter(const GzipCopyWriter&) = delete;
    GzipCopyWriter& operator=(const GzipCopyWriter&) = delete;

    // Creates the file (mode 0644; it must not exist). OutputProblem when it
    // cannot.
    Status create();
    // Block `number` (from 0, each handed over once), holding `held` bytes
    // until it is written; nullopt when it could not be made, which fails the
    // copy. Blocks after a failure are dropped as their turn comes.
    void add(std::size_t number, std::optional<std::string> bytes, std::uint64_t held);
    // Whether the copy has failed already (a write failed, say), so that the
    // rest of the file need not be compressed. Any thread.
    bool failed();
    // After `blocks` blocks: the gzip trailer (CRC-32 and size of the input),
    // the file closed. Returns the copy's size and SHA-256; OutputProblem
    // when a block was missing or could not be made, or a write failed.
    Result<std::pair<std::uint64_t, std::string>> finish(std::size_t blocks, std::uint32_t crc32, std::uint64_t size);

private:
    struct Block {
        std::optional<std::string> bytes;
        std::uint64_t held = 0;
    };
    void write(Block& block);
    void fail(Failure failure);

    std::filesystem::path destination_;
    std::function<void(std::uint64_t)> freed_;
    int fd_ = -1;
    std::mutex mutex_; // for problem_
    Status problem_;
    // Written by the one thread taking blocks at a time, read after them all.
    std::uint64_t written_ = 0;
    Sha256Stream sha_;
    InOrder<Block> blocks_;
    bool finished_ = false;
};

} // namespace orvendal::publish
