#pragma once
// Content-defined chunking: cut points found by a rolling gear hash of the
// bytes alone (FastCDC style, normalised), so that an insertion or removal
// moves only the cuts near it and every later chunk stays the same. The
// result is fixed for all systems and versions: the gear table is part of the
// format, and every computation is on fixed-width unsigned integers.
//
// Cut rule for a chunk starting at byte 0 of `data` (n = bytes available, at
// most maxChunkSize counted): h = 0; for i from minChunkSize to n - 1:
// h = (h << 1) + gear[data[i]] (mod 2^64); cut after byte i when
// (h & smallMask) == 0 while i < normalChunkSize, or (h & largeMask) == 0
// from there on. Without a cut the chunk takes all n bytes: maxChunkSize, or
// the rest of the file. Chunks shorter than minChunkSize+1 are never cut.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace orvendal::chunks {

inline constexpr std::uint32_t minChunkSize = 16u * 1024u;
inline constexpr std::uint32_t normalChunkSize = 64u * 1024u;
inline constexpr std::uint32_t maxChunkSize = 256u * 1024u;

// The top 17 bits before the normal size (a cut there is rare), the top 13
// bits after it (a cut soon follows): chunk sizes gather around the normal
// size, about 63 KiB on average over random bytes.
inline constexpr std::uint64_t smallMask = ~std::uint64_t{0} << (64 - 17);
inline constexpr std::uint64_t largeMask = ~std::uint64_t{0} << (64 - 13);

// gear[b]: the b-th output (from 0) of SplitMix64 seeded with the ASCII
// bytes "Orvendal" read big-endian (0x4F7276656E64616C): state += 0x9E3779B97F4A7C15;
// z = state; z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) *
// 0x94D049BB133111EB; output z ^ (z >> 31).
extern const std::array<std::uint64_t, 256> gear;

// Length of the chunk that starts at data[0]: the first cut point in
// data[0 .. min(size, maxChunkSize)), or that whole length when there is none.
// The caller passes at least maxChunkSize bytes unless the file ends sooner.
// Pure; any thread.
std::size_t findCut(const unsigned char* data, std::size_t size);

// Cuts a stream given in pieces of any size into the same chunks findCut
// gives for the whole. One object per stream and thread.
class Chunker {
public:
    using Emit = std::function<void(std::span<const unsigned char> chunk)>;

    // Calls `emit` for every chunk that is complete after `data`, in order;
    // the span is valid during the call only.
    void feed(const void* data, std::size_t size, const Emit& emit);
    // Ends the stream: emits what remains (at most one chunk per call of
    // findCut, none for an empty stream).
    void finish(const Emit& emit);

private:
    void cutWhile(std::size_t keep, const Emit& emit);

    std::vector<unsigned char> buffer_;
    std::size_t start_ = 0;
};

} // namespace orvendal::chunks
