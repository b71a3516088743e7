#pragma once
// How much room an update takes on the program directory's file system, told
// before anything is downloaded. Pure functions, any thread.

#include "patcher/patch_file_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// The run's end when the update does not fit, or filled the disk.
inline constexpr std::wstring_view notEnoughSpaceText = L"Not enough disk space to update the game.";

// A gzip copy smaller than this is fetched before its file's turn among
// those worked on at once, as one of many streams; a larger one (and a file
// rebuilt from chunks) only in its turn.
inline constexpr std::int64_t largestCopyFetchedAhead = std::int64_t{1} << 20;

// The most bytes the update of the entries marked needsUpdate holds on the
// disk at one moment, beyond what their installed files hold now. A file in
// flight keeps its gzip copy and its unpacked staging file beside the
// installed one; once renamed over it, only the growth (or shrinking) stays.
// Counted as: the growth of every file, plus, for the `concurrency` files
// whose flight costs most, the copy and the unpacked part that does not stay
// (so the answer holds whatever order the files finish in), plus the
// `fetchedAhead` largest copies below largestCopyFetchedAhead, which wait
// for their turn beside those. Each file is rounded up to whole 4 KiB blocks.
// A copy an earlier run kept (PatchFileEntry::keptCopyBytes) holds its room
// already: it needs only its rest.
std::uint64_t updateSpaceNeeded(const std::vector<PatchFileEntry>& entries, int concurrency, int fetchedAhead = 0);

// "It needs 12.5 MB, 3.0 MB are free: ..." (needed rounded up, free rounded
// down, so two sizes that refused never read alike), and why the figure is
// more than the game grows by: a file's download and its new version lie
// beside the old one until they replace it, for `filesAtOnce` files at once.
std::wstring spaceNeededText(std::uint64_t needed, std::uint64_t available, int filesAtOnce);

} // namespace orvendal
