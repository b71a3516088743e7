/*
 * Estimates the peak disk use of an update and words the message for when it does not fit. Each
 * entry that needs updating adds its lasting growth, its temporary cost while worked on and, if
 * its copy is small, the cost of waiting early. The growth is summed over all of them, the
 * temporary costs only over the largest few.
 */
#include "patcher/update_space.h"

#include "settings/translation.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace orvendal {

namespace {

constexpr std::uint64_t blockSize = 4096;

// Rounds up to whole blocks: 1 becomes 4096, 4096 stays and 4097 becomes 8192. Zero and negative
// sizes take no room.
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
    // Must run from largest to smallest, since the first unit that fits wins. Below 1 KB the
    // preset KB stays, so 1 byte reads 0.1 KB rounded up and 0.0 KB rounded down.
    constexpr Unit units[] = {{1ull << 30, L"GB"}, {1ull << 20, L"MB"}, {1ull << 10, L"KB"}};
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
                  static_cast<unsigned long long>(tenths % 10), translate(unit.name).data());
    return text;
}

} // namespace

namespace {

// The sum of the `count` largest of `sizes`.
std::uint64_t largest(std::vector<std::uint64_t> sizes, int count)
{
    // Clamped to the list's length and to zero, so the sort below never reaches past the end.
    const std::size_t taken = std::min<std::size_t>(sizes.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::partial_sort(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(taken), sizes.end(),
                      std::greater<>());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < taken; ++i)
        sum += sizes[i];
    return sum;
}

} // namespace

std::uint64_t updateSpaceNeeded(const std::vector<PatchFileEntry>& entries, int concurrency, int fetchedAhead)
{
    std::uint64_t growth = 0;
    std::vector<std::uint64_t> flight;
    std::vector<std::uint64_t> ahead;
    for (const PatchFileEntry& entry : entries) {
        if (!entry.needsUpdate)
            continue;
        const std::uint64_t now = blocks(entry.installedSize);
        const std::uint64_t after = blocks(entry.size);
        // A shrinking file adds nothing instead of lowering the sum, as its room may come free
        // only after the peak.
        growth += after > now ? after - now : 0;
        const std::uint64_t copy = blocks(entry.compressedSize);
        // The cap keeps the unsigned subtraction below from wrapping when more is kept than the
        // copy takes.
        const std::uint64_t kept = std::min(blocks(entry.keptCopyBytes), copy);
        // From 8192 to 12288 bytes with a 4096 copy, growth is 4096 and flight 4096 + 8192,
        // together the copy plus the whole staging file.
        flight.push_back(copy - kept + std::min(now, after));
        if (entry.compressedSize < largestCopyFetchedAhead)
            ahead.push_back(blocks(entry.compressedSize));
    }
    return growth + largest(std::move(flight), std::max(concurrency, 1)) + largest(std::move(ahead), fetchedAhead);
}

std::wstring spaceNeededText(std::uint64_t needed, std::uint64_t available, int filesAtOnce)
{
    const std::wstring neededText = sizeText(needed, Rounding::Up), freeText = sizeText(available, Rounding::Down);
    if (filesAtOnce > 1)
        return fillIn(translate(L"It needs %s, %s are free: each file's download and its new version need room "
                                L"beside the old one, %s files at once."),
                      {neededText, freeText, std::to_wstring(filesAtOnce)});
    return fillIn(translate(L"It needs %s, %s are free: each file's download and its new version need room beside "
                            L"the old one, one file at a time."),
                  {neededText, freeText});
}

} // namespace orvendal
