// The room an update is refused without, and how the refusal says it.

#include "patcher/update_space.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

constexpr std::int64_t KiB = 1024;

PatchFileEntry file(std::int64_t installed, std::int64_t size, std::int64_t compressed, bool needsUpdate = true)
{
    PatchFileEntry entry;
    entry.installedSize = installed;
    entry.size = size;
    entry.compressedSize = compressed;
    entry.needsUpdate = needsUpdate;
    return entry;
}

PatchFileEntry kept(PatchFileEntry entry, std::int64_t keptCopyBytes)
{
    entry.keptCopyBytes = keptCopyBytes;
    return entry;
}

TEST(UpdateSpace, CountsWhatTheFilesInFlightHoldBesideTheirOriginals)
{
    struct Case {
        const char* name;
        std::vector<PatchFileEntry> entries;
        int concurrency;
        std::uint64_t needed;
        int fetchedAhead = 0;
    };
    const Case cases[] = {
        {"nothing to update", {file(8 * KiB, 8 * KiB, 4 * KiB, false)}, 4, 0},
        // The copy and the whole new file lie beside the old one until the rename.
        {"a new file", {file(0, 40 * KiB, 20 * KiB)}, 1, 60 * KiB},
        {"a file that grows", {file(12 * KiB, 40 * KiB, 20 * KiB)}, 1, 20 * KiB + 40 * KiB},
        {"a file that shrinks", {file(40 * KiB, 12 * KiB, 8 * KiB)}, 1, 8 * KiB + 12 * KiB},
        // Sizes take whole blocks on the disk.
        {"a few bytes", {file(0, 1, 1)}, 1, 8 * KiB},
        {"a few bytes more", {file(0, 4 * KiB + 1, 1)}, 1, 12 * KiB},
        // Growth stays; only the files in flight at once hold copies.
        {"one at a time",
         {file(0, 100 * KiB, 100 * KiB), file(0, 20 * KiB, 20 * KiB), file(0, 40 * KiB, 40 * KiB)},
         1,
         160 * KiB + 100 * KiB},
        {"two at a time: the two that cost most",
         {file(0, 100 * KiB, 100 * KiB), file(0, 20 * KiB, 20 * KiB), file(0, 40 * KiB, 40 * KiB)},
         2,
         160 * KiB + 140 * KiB},
        {"more threads than files", {file(0, 4 * KiB, 4 * KiB), file(4 * KiB, 8 * KiB, 4 * KiB)}, 8,
         4 * KiB + 4 * KiB + 4 * KiB + 8 * KiB},
        // Small copies fetched ahead wait beside the files being unpacked,
        // each holding its copy only; a large copy is never fetched ahead.
        {"copies fetched ahead",
         {file(0, 100 * KiB, 100 * KiB), file(0, 20 * KiB, 20 * KiB), file(0, 40 * KiB, 40 * KiB)},
         1,
         160 * KiB + 100 * KiB + 100 * KiB + 40 * KiB,
         2},
        {"a large copy is not fetched ahead",
         {file(0, 2048 * KiB, 1024 * KiB), file(0, 20 * KiB, 20 * KiB), file(0, 40 * KiB, 40 * KiB)},
         1,
         2108 * KiB + 1024 * KiB + 60 * KiB,
         8},
        // A copy an earlier run kept holds its room already: only its rest
        // is needed, in whole blocks, and it may no longer cost most.
        {"a kept copy", {kept(file(0, 2048 * KiB, 2048 * KiB), 1500 * KiB + 1)}, 1, 2048 * KiB + 544 * KiB},
        {"a kept copy no longer the largest in flight",
         {kept(file(0, 100 * KiB, 100 * KiB), 90 * KiB), file(0, 40 * KiB, 40 * KiB)}, 1, 140 * KiB + 40 * KiB},
        {"a kept copy beside an installed file",
         {kept(file(30 * KiB, 40 * KiB, 20 * KiB), 12 * KiB)}, 1, 8 * KiB + 8 * KiB + 32 * KiB},
        // Large games: no 32-bit sums.
        {"beyond 4 GiB", {file(0, 5 * KiB * KiB * KiB, 5 * KiB * KiB * KiB)}, 1, 10 * KiB * KiB * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateSpaceNeeded(c.entries, c.concurrency, c.fetchedAhead), c.needed);
    }
}

TEST(UpdateSpace, TheRefusalNamesBothSizesAndWhyItNeedsMoreThanTheGame)
{
    // Why the figure exceeds what the game grows by comes after the sizes.
    const std::wstring why = L": each file's download and its new version need room beside the old one, ";
    const struct {
        std::uint64_t needed;
        std::uint64_t available;
        int filesAtOnce;
        std::wstring text;
    } cases[] = {
        {600, 0, 1, L"It needs 0.6 KB, 0.0 KB are free" + why + L"one file at a time."},
        {12 * 1024 * 1024 + 1, 12 * 1024 * 1024 - 1, 8, L"It needs 12.1 MB, 11.9 MB are free" + why + L"8 files at once."},
        {(3ull << 30) + (1ull << 29), 1ull << 30, 8, L"It needs 3.5 GB, 1.0 GB are free" + why + L"8 files at once."},
        {(1ull << 30) + 1, (1ull << 30) - 1, 2, L"It needs 1.1 GB, 1023.9 MB are free" + why + L"2 files at once."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaceNeededText(c.needed, c.available, c.filesAtOnce), c.text);
}

} // namespace
} // namespace orvendal
