/*
 * Scans the game directory, compresses its files in parallel into a staging directory, writes the
 * signed lists there and moves the result into place as the last step. A file's index in the scan
 * ties the stages together: workers fill `copies`, `stored` and `failures` at that index, and the
 * calling thread reads them once the workers have ended. A failure in any of these stages returns
 * before the move, so the version directory is committed only with its files and lists complete.
 */
#include "release_builder.h"

#include "settings/build_settings.h"
#include "checksum_list.h"
#include "chunk_store.h"
#include "game_scan.h"
#include "gzip_copy.h"
#include "parallel_work.h"
#include "progress.h"
#include "published_path.h"
#include "signed_document.h"
#include "version_directory.h"
#include "transfer/digests.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

Status createParentDirectories(const fs::path& filesDirectory, const std::vector<GameFile>& files)
{
    // Starts with the files directory itself, and the set drops repeats, so that each directory is
    // created once. This happens before the workers start, which then find every parent in place.
    std::set<fs::path> parents{filesDirectory};
    for (const GameFile& file : files)
        parents.insert((filesDirectory / file.published).parent_path());
    for (const fs::path& parent : parents) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec)
            return Failure{ExitCode::OutputProblem, parent.string() + ": cannot create: " + ec.message()};
    }
    return std::nullopt;
}

} // namespace

Result<ReleaseSummary> publishRelease(const ReleaseRequest& request, const SigningKey& key)
{
    Result<std::vector<GameFile>> scanned = scanGameDirectory(request.gameDirectory, request.codePage);
    if (!scanned)
        return scanned.failure();
    const std::vector<GameFile>& files = *scanned;
    if (files.empty())
        return Failure{ExitCode::InputProblem, request.gameDirectory.string() +
                                                   ": no files to publish (the launcher takes an empty list "
                                                   "for a corrupted one)"};

    // The first character of patchPath is dropped because a right operand with a leading slash
    // would make the path operator discard request.tree.
    fs::path patchDirectory = request.tree / std::string(patchPath.substr(1));
    fs::path versionDirectory = patchDirectory / std::to_string(request.version);
    // Asked before the long compression, so that a version that may not be replaced is refused
    // early; the commit at the end is given the same choice again.
    if (Status problem = refuseExisting(versionDirectory, request.existing))
        return *problem;

    Result<std::unique_ptr<StagingDirectory>> staging = makeStaging(patchDirectory, request.version);
    if (!staging)
        return staging.failure();
    const fs::path filesDirectory = (*staging)->path() / "files";
    if (Status problem = createParentDirectories(filesDirectory, files))
        return *problem;

    ReleaseSummary summary;
    summary.files = files.size();
    for (const GameFile& file : files)
        summary.bytes += file.size;

    // Largest first, so that one big file does not run alone at the end.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not files: sizes 5, 40 and 12 give the order 1, 2, 0. Files of equal size
    // keep their scan order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });

    // One slot per file. Each worker writes only the slots of the file it was handed, so these
    // vectors need no lock, and they must not be resized while workers run.
    std::vector<std::optional<GzipCopy>> copies(files.size());
    std::vector<std::optional<StoredFile>> stored(files.size());
    std::vector<std::optional<Failure>> failures(files.size());
    ProgressLine progress("compressing", files.size(), summary.bytes);
    // The result is not needed here, since a task that returns false has first stored its failure
    // in `failures`.
    runInParallel(
        order.size(),
        [&](std::size_t n) {
            std::size_t i = order[n];
            // The chunks are cut from the very bytes the gzip copy is made of.
            std::optional<ChunkWriter> chunker;
            // Stays empty for small files or when chunks are off. The lambda refers to `chunker`,
            // which is declared before it and outlives the writeGzipCopy call.
            ReadObserver alsoRead;
            if (request.chunks && files[i].size >= chunkedFileMinimum) {
                chunker.emplace(patchDirectory, request.level);
                alsoRead = [&](std::span<const unsigned char> block) { return chunker->feed(block); };
            }
            Result<GzipCopy> copy = writeGzipCopy(files[i].source, files[i].size, filesDirectory / (files[i].published + ".gz"),
                                                  request.level, progress.bytesDone, alsoRead);
            // The chunker is finished only after a complete read. Its failure replaces the copy's
            // result, so that the single test below covers both.
            if (copy && chunker) {
                Result<StoredFile> chunked = chunker->finish();
                if (!chunked)
                    copy = chunked.failure();
                else
                    stored[i] = std::move(*chunked);
            }
            ++progress.filesDone;
            if (!copy) {
                failures[i] = copy.failure();
                return false;
            }
            copies[i] = std::move(*copy);
            return true;
        },
        [&] { progress.show(); });
    progress.finish();
    // Returns the failure of the first file in scan order, not the first in time. It must come
    // before the loop below: after a failure some files were never started, and their `copies`
    // slots are empty.
    for (const std::optional<Failure>& failure : failures) {
        if (failure)
            return *failure;
    }

    std::vector<ChecksumLine> lines;
    lines.reserve(files.size());
    // Runs in scan order, not in the size order used for compression, so the list does not depend
    // on which worker finished first.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const GzipCopy& copy = *copies[i];
        summary.gzipBytes += copy.gzipSize;
        lines.push_back({files[i].published, static_cast<std::int64_t>(copy.size),
                         static_cast<std::int64_t>(copy.gzipSize), crc32Text(copy.crc32), copy.sha256});
    }
    std::string list = formatChecksumList(lines);
    if (Status problem = writeSignedDocument((*staging)->path() / std::string(fileListName.substr(1)),
                                             (*staging)->path() / std::string(fileListSignatureName.substr(1)), list, key))
        return *problem;

    std::vector<chunks::ChunkListEntry> chunkList;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!stored[i])
            continue;
        summary.chunks += stored[i]->chunks;
        summary.chunksAdded += stored[i]->chunksAdded;
        summary.chunkBytesAdded += stored[i]->bytesAdded;
        // A file with too many chunks for an index still counts in the chunk totals above, but
        // gets a warning instead of a list entry.
        if (!stored[i]->indexed) {
            summary.warnings.push_back(files[i].source.string() + ": more than " + std::to_string(chunks::maxIndexChunks) +
                                       " chunks; published as its gzip copy only");
            continue;
        }
        chunkList.push_back(std::move(stored[i]->entry));
        // The path is filled in here because the ChunkWriter was never given it.
        chunkList.back().path = files[i].published;
    }
    summary.chunkedFiles = chunkList.size();
    // No list when no file has an index: the version is then published as before.
    if (!chunkList.empty()) {
        if (Status problem = writeSignedDocument((*staging)->path() / std::string(chunks::chunkListName),
                                                 (*staging)->path() / std::string(chunks::chunkListSignatureName),
                                                 chunks::formatChunkList(chunkList), key))
            return *problem;
    }
    summary.update = estimateUpdate(patchDirectory, request.version, lines, chunkList, request.codePage);
    // Until this call everything for this version lies in the staging directory, so the returns
    // above leave an existing version directory as it was.
    if (Status problem = commitVersionDirectory((*staging)->path(), versionDirectory, request.existing))
        return *problem;
    return summary;
}

} // namespace orvendal::publish
