/*
 * Puts a figure on updating from the next lower published version, once with chunk data and once
 * with gzip copies alone. The earlier version's file list and chunk list become maps keyed by
 * path, and the new version's lines are then walked against them. For a changed file, the new and
 * old chunk indexes are read from the shared store and the chunks the old one lacks are added up.
 */
#include "update_estimate.h"

#include "chunks/chunk_index.h"
#include "file_io.h"
#include "published_path.h"
#include "settings/build_settings.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// Directory order is unspecified, so each candidate is held against the best so far: for version
// 12 and directories 3, 11 and 7 in that order, 3 gives way to 11 and 7 is passed over. A
// directory that cannot be opened yields nullopt.
std::optional<std::int32_t> previousVersion(const fs::path& patchDirectory, std::int32_t version)
{
    std::optional<std::int32_t> best;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(patchDirectory, ec)) {
        const std::string name = entry.path().filename().string();
        // Ten digits at most keep stoll in range. Without leading zeros, std::to_string of the
        // number gives the directory name back, which estimateUpdate relies on.
        if (name.empty() || name.size() > 10 || name[0] == '0' ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long long number = std::stoll(name);
        if (number >= version || number > INT32_MAX || (best && number <= *best))
            continue;
        // A numbered directory without a file list leaves best alone, so a lower version that has
        // one can still be chosen.
        if (fs::is_regular_file(entry.path() / std::string(fileListName.substr(1)), ec))
            best = static_cast<std::int32_t>(number);
    }
    return best;
}

std::optional<chunks::ChunkIndex> readIndex(const fs::path& patchDirectory, const chunks::Digest& digest)
{
    Result<std::string> bytes = readWholeFile(patchDirectory / chunks::indexStorePath(digest), chunks::maxIndexBytes);
    if (!bytes)
        return std::nullopt;
    return chunks::parseIndex(*bytes).index;
}

} // namespace

std::optional<UpdateEstimate> estimateUpdate(const fs::path& channelDirectory, const fs::path& storeDirectory,
                                             std::int32_t version,
                                             const std::vector<ChecksumLine>& lines,
                                             const std::vector<chunks::ChunkListEntry>& chunkList,
                                             const char* codePage)
{
    std::optional<std::int32_t> previous = previousVersion(channelDirectory, version);
    if (!previous)
        return std::nullopt;
    const fs::path old = channelDirectory / std::to_string(*previous);
    Result<std::string> oldList = readWholeFile(old / std::string(fileListName.substr(1)), maxDocumentBytes);
    if (!oldList)
        return std::nullopt;
    std::map<std::string, ChecksumLine> oldLines;
    for (std::size_t start = 0; start < oldList->size();) {
        std::size_t end = oldList->find('\n', start);
        // A count of npos takes the rest, so a last line without a line feed is read too: "a\nb"
        // gives "a" with start moving to 2, then "b" with start at 3, the size.
        std::string_view line = std::string_view(*oldList).substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? oldList->size() : end + 1;
        Result<ChecksumLine> parsed = parseChecksumLine(line, codePage);
        // Skipping a bad line would make its file look new and inflate the figures, so the whole
        // estimate is given up.
        if (!parsed)
            return std::nullopt;
        oldLines[parsed->path] = std::move(*parsed);
    }
    // Without a chunk list the earlier version had no index to compare with.
    std::map<std::string, chunks::Digest> oldIndexes;
    if (Result<std::string> oldChunks = readWholeFile(old / std::string(chunks::chunkListName), maxDocumentBytes)) {
        for (const chunks::ChunkListEntry& entry : chunks::parseChunkList(*oldChunks).entries)
            oldIndexes[entry.path] = entry.index;
    }
    std::map<std::string, const chunks::ChunkListEntry*> newIndexes;
    for (const chunks::ChunkListEntry& entry : chunkList)
        newIndexes[entry.path] = &entry;

    UpdateEstimate estimate;
    estimate.previousVersion = *previous;
    for (const ChecksumLine& line : lines) {
        auto before = oldLines.find(line.path);
        if (before != oldLines.end() && before->second.size == line.size && before->second.crc32 == line.crc32)
            continue;
        ++estimate.changedFiles;
        const std::uint64_t gzip = static_cast<std::uint64_t>(line.gzipSize);
        estimate.gzipCopies += gzip;
        auto now = newIndexes.find(line.path);
        auto had = oldIndexes.find(line.path);
        std::optional<chunks::ChunkIndex> newIndex, oldIndex;
        if (now != newIndexes.end())
            newIndex = readIndex(storeDirectory, now->second->index);
        // Without an old index every chunk counts, as for a new file.
        if (newIndex && had != oldIndexes.end())
            oldIndex = readIndex(storeDirectory, had->second);
        // An old index that is listed but unreadable is not the same as none: which chunks the
        // player has is then unknown, so the gzip size is charged instead of every chunk.
        if (!newIndex || (!oldIndex && had != oldIndexes.end())) {
            estimate.withChunks += gzip;
            continue;
        }
        std::set<chunks::Digest> present;
        if (oldIndex) {
            for (const chunks::ChunkEntry& chunk : oldIndex->chunks)
                present.insert(chunk.digest);
        }
        // With an index of 60 bytes, old chunks A and B, and new chunks A, C, C where C is stored
        // in 500, this comes to 560; a gzip copy of 400 would cap it at 400. The set starts anew
        // for each file, so a chunk shared by two changed files counts in both.
        std::uint64_t fetched = now->second->indexSize;
        for (const chunks::ChunkEntry& chunk : newIndex->chunks) {
            // A chunk that occurs twice is fetched once.
            if (present.insert(chunk.digest).second)
                fetched += chunk.compressedSize;
        }
        // A file published as chunks only has no copy to fall back on.
        estimate.withChunks += line.gzipSize > 0 ? std::min(fetched, gzip) : fetched;
    }
    return estimate;
}

} // namespace orvendal::publish
