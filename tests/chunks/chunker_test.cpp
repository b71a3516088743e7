#include "chunks/chunker.h"

#include "chunks/chunk_digest.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace orvendal::chunks {
namespace {

// Bytes from a fixed 32-bit LCG: the same on every system, no library RNG.
std::vector<unsigned char> pseudoRandom(std::size_t size, std::uint32_t seed)
{
    std::vector<unsigned char> bytes(size);
    std::uint32_t state = seed;
    for (unsigned char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

std::vector<std::size_t> cutLengths(const std::vector<unsigned char>& data)
{
    std::vector<std::size_t> lengths;
    for (std::size_t at = 0; at < data.size();) {
        lengths.push_back(findCut(data.data() + at, data.size() - at));
        at += lengths.back();
    }
    return lengths;
}

std::vector<std::size_t> streamedLengths(const std::vector<unsigned char>& data, std::size_t piece)
{
    std::vector<std::size_t> lengths;
    Chunker chunker;
    auto emit = [&](std::span<const unsigned char> chunk) { lengths.push_back(chunk.size()); };
    for (std::size_t at = 0; at < data.size(); at += piece)
        chunker.feed(data.data() + at, std::min(piece, data.size() - at), emit);
    chunker.finish(emit);
    return lengths;
}

// The table is part of the format: it must be what the documented
// derivation gives, or other tools would cut elsewhere.
TEST(Chunker, GearTableIsSplitMix64SeededWithTheName)
{
    std::uint64_t state = 0x4F7276656E64616Cull; // "Orvendal"
    for (std::size_t i = 0; i < gear.size(); ++i) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        ASSERT_EQ(gear[i], z ^ (z >> 31)) << "gear[" << i << "]";
    }
}

// Pinned cut points: any change to the table, the masks, the sizes or the
// rule moves them, and every published index would stop matching what
// launchers cut from installed files.
TEST(Chunker, CutPointsOfAFixedInputArePinned)
{
    const std::vector<unsigned char> data = pseudoRandom(2u << 20, 20);
    const std::vector<std::size_t> pinned{
        68376, 58781, 68599, 78503, 43646, 66376, 47177, 91415, 75930, 66251, 83767,
        68986, 33151, 66272, 79823, 105896, 66381, 68213, 76817, 84078, 26253, 67086,
        26622, 72853, 86605, 55132, 69977, 73052, 24320, 22604, 96592, 37883, 39735};
    EXPECT_EQ(cutLengths(data), pinned);
}

TEST(Chunker, SizesStayWithinTheirBoundsAndAverageNearTheNormalSize)
{
    const std::vector<unsigned char> data = pseudoRandom(16u << 20, 7);
    const std::vector<std::size_t> lengths = cutLengths(data);
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_GT(lengths[i], minChunkSize) << i;
        EXPECT_LE(lengths[i], maxChunkSize) << i;
    }
    const double average = static_cast<double>(data.size()) / static_cast<double>(lengths.size());
    EXPECT_GT(average, 48.0 * 1024);
    EXPECT_LT(average, 80.0 * 1024);

    // Data without variation never finds a cut: every chunk is the largest.
    const std::vector<unsigned char> zeros(1u << 20, 0);
    EXPECT_EQ(cutLengths(zeros), std::vector<std::size_t>(4, maxChunkSize));
}

TEST(Chunker, ShortInputsAreOneChunk)
{
    for (std::size_t size : {std::size_t{1}, std::size_t{minChunkSize}, std::size_t{minChunkSize + 1}}) {
        const std::vector<unsigned char> data = pseudoRandom(size, 3);
        EXPECT_EQ(cutLengths(data), std::vector<std::size_t>{size}) << size;
        EXPECT_EQ(streamedLengths(data, 4096), std::vector<std::size_t>{size}) << size;
    }
    EXPECT_TRUE(streamedLengths({}, 1).empty());
}

// The streaming chunker must cut exactly where findCut over the whole does,
// whatever the pieces it is fed: a launcher reads files in blocks of its own.
TEST(Chunker, StreamingGivesTheSameCutsInPiecesOfAnySize)
{
    const std::vector<unsigned char> data = pseudoRandom(3u << 20, 11);
    const std::vector<std::size_t> whole = cutLengths(data);
    for (std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{maxChunkSize - 1},
                              std::size_t{maxChunkSize}, std::size_t{1u << 20}, data.size()})
        EXPECT_EQ(streamedLengths(data, piece), whole) << "pieces of " << piece;
}

// What delta updates rest on: 4 KiB inserted near the start of a file
// changes the chunks around it and no later one.
TEST(Chunker, InsertionNearTheStartLeavesLaterChunksUnchanged)
{
    const std::vector<unsigned char> original = pseudoRandom(8u << 20, 5);
    std::vector<unsigned char> changed = original;
    const std::vector<unsigned char> inserted = pseudoRandom(4096, 99);
    changed.insert(changed.begin() + 10000, inserted.begin(), inserted.end());

    auto digests = [](const std::vector<unsigned char>& data) {
        std::vector<Digest> result;
        for (std::size_t at = 0; at < data.size();) {
            std::size_t length = findCut(data.data() + at, data.size() - at);
            result.push_back(*sha256Of(data.data() + at, length));
            at += length;
        }
        return result;
    };
    const std::vector<Digest> before = digests(original);
    const std::vector<Digest> after = digests(changed);
    ASSERT_GT(before.size(), 50u);
    // The chunks around the insertion change (the first two at most: the
    // stricter mask before the normal size applies at other offsets there);
    // every later one is the same, so only those are fetched again.
    EXPECT_NE(before.front(), after.front());
    const std::size_t same = before.size() - 2;
    ASSERT_GE(after.size(), same);
    EXPECT_EQ(std::vector<Digest>(before.end() - static_cast<std::ptrdiff_t>(same), before.end()),
              std::vector<Digest>(after.end() - static_cast<std::ptrdiff_t>(same), after.end()));
}

} // namespace
} // namespace orvendal::chunks
