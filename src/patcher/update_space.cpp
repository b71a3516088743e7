/*
 * Adds up the disk space an update needs in the worst case and words the result for the user. One
 * pass over the entries sums lasting growth and collects each file's temporary cost, of which only
 * the largest few are then added.
 */
#include "patcher/update_space.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace orvendal {

namespace {

constexpr std::uint64_t blockSize = 4096;

// Rounds up to whole blocks: 1 gives 4096, 4096 stays, 4097 gives 8192; zero and negative sizes
// give 0.
std::uint64_t blocks(std::int64_t bytes)
{
    const std::uint64_t size = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    return (size + blockSize - 1) / blockSize * blockSize;
}

enum class Rounding { Up, Down };

std::wstring sizeText(std::uint64_t bytes, Rounding rounding)
{
    struct Unit {
        std::uint64_t size;
        const wchar_t* name;
    };
    constexpr Unit units[] = {{1ull << 30, L"GB"}, {1ull << 20, L"MB"}, {1ull << 10, L"KB"}};
    // Sizes below 1 KB match no unit and stay in KB: 100 bytes read 0.1 KB rounded up, 0.0 KB
    // rounded down.
    Unit unit = units[2];
    for (const Unit& candidate : units)
        if (bytes >= candidate.size) {
            unit = candidate;
            break;
        }
    // Tenths of the unit, whole numbers of them.
    const std::uint64_t tenths =
        rounding == Rounding::Up ? (bytes * 10 + unit.size - 1) / unit.size : bytes * 10 / unit.size;
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%llu.%llu %ls", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10), unit.name);
    return text;
}

} // namespace

std::uint64_t updateSpaceNeeded(const std::vector<PatchFileEntry>& entries, int concurrency)
{
    std::uint64_t growth = 0;
    std::vector<std::uint64_t> flight;
    for (const PatchFileEntry& entry : entries) {
        if (!entry.needsUpdate)
            continue;
        const std::uint64_t now = blocks(entry.installedSize);
        const std::uint64_t after = blocks(entry.size);
        // A shrinking file counts as 0, so the space it frees is not credited to other files.
        growth += after > now ? after - now : 0;
        // With growth this covers the whole staging file: going from 8192 to 12288 adds 4096 above
        // and 8192 here.
        flight.push_back(blocks(entry.compressedSize) + std::min(now, after));
    }
    // A concurrency below 1 counts as 1, and the cap at the list's length keeps the sort's middle
    // in range.
    const std::size_t inFlight = std::min<std::size_t>(flight.size(), std::max(concurrency, 1));
    std::partial_sort(flight.begin(), flight.begin() + static_cast<std::ptrdiff_t>(inFlight), flight.end(),
                      std::greater<>());
    for (std::size_t i = 0; i < inFlight; ++i)
        growth += flight[i];
    return growth;
}

std::wstring spaceNeededText(std::uint64_t needed, std::uint64_t available)
{
    return L"It needs " + sizeText(needed, Rounding::Up) + L", " + sizeText(available, Rounding::Down) +
           L" are free.";
}

} // namespace orvendal
