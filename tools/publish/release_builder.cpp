/*
 * Builds one version directory out of a scanned game directory. Worker threads make the gzip
 * copies and store chunks, then the calling thread forms and signs the file list and the chunk
 * list, and the commit comes last. Workers hand their results back through vectors indexed like
 * the scan, so scan order and not finishing order decides both lists. A failure on the way returns
 * before the commit, so the final version directory is not touched by it; chunks already added to
 * the shared store stay there.
 */
#include "release_builder.h"

#include "settings/build_settings.h"
#include "channel_tree.h"
#include "checksum_list.h"
#include "chunk_store.h"
#include "game_scan.h"
#include "file_release.h"
#include "progress.h"
#include "published_path.h"
#include "work_queue.h"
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

// The directories of the copies a release writes; a file published as chunks
// only has none, unless its chunks overflow an index (which makes its own).
Status createParentDirectories(const fs::path& filesDirectory, const std::vector<GameFile>& files,
                               const ReleaseRequest& request)
{
    // The set drops repeated parents, and it starts with the files directory itself so that this
    // exists even when no file gets a copy.
    std::set<fs::path> parents{filesDirectory};
    for (const GameFile& file : files) {
        if (request.chunks && request.chunksOnly && file.size >= chunkedFileMinimum)
            continue;
        parents.insert((filesDirectory / file.published).parent_path());
    }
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

    const fs::path patchDirectory = channelDirectory(request.tree, request.channel);
    // Every channel adds to the one store.
    const fs::path store = storeDirectory(request.tree);
    fs::path versionDirectory = patchDirectory / std::to_string(request.version);
    // Asked before the staging directory is made and before any compression, so a refused version
    // costs no long run.
    if (Status problem = refuseExisting(versionDirectory, request.existing))
        return *problem;

    Result<std::unique_ptr<StagingDirectory>> staging = makeStaging(patchDirectory, request.version);
    if (!staging)
        return staging.failure();
    const fs::path filesDirectory = (*staging)->path() / "files";
    if (Status problem = createParentDirectories(filesDirectory, files, request))
        return *problem;

    ReleaseSummary summary;
    summary.files = files.size();
    for (const GameFile& file : files)
        summary.bytes += file.size;

    // Largest first: a file is read and cut by one thread, so the large ones
    // start while small files and their tasks fill the other threads.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sizes 5, 900 and 40 give the order 1, 2, 0; files of equal size keep their scan order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return files[a].size > files[b].size; });

    // One slot per file, written only by the task that took that file, so the workers need no
    // lock. Both vectors must keep their size while the queue runs.
    std::vector<std::optional<FileRelease>> released(files.size());
    std::vector<std::optional<Failure>> failures(files.size());
    const FileReleaseOptions options{store, request.level, request.chunks, request.chunksOnly};
    ProgressLine progress("compressing", files.size(), summary.bytes);
    WorkQueue queue(releaseMemoryBudget(request.threads));
    queue.run(
        order.size(), request.threads,
        [&](std::size_t n) {
            // n is the place in the size order, i the place in the scan; results are filed under
            // i, which is what the lists below are built from.
            const std::size_t i = order[n];
            Result<FileRelease> file =
                releaseFile(queue, files[i], filesDirectory / (files[i].published + ".gz"), options, progress.bytesDone);
            ++progress.filesDone;
            if (!file) {
                failures[i] = file.failure();
                return false;
            }
            released[i] = std::move(*file);
            return true;
        },
        [&] { progress.show(); });
    progress.finish();
    // The failure returned is the first in scan order, not the first in time. This loop has to
    // stay ahead of the next one, which dereferences each released slot and would hit an empty one
    // after a failure.
    for (const std::optional<Failure>& failure : failures) {
        if (failure)
            return *failure;
    }

    std::vector<ChecksumLine> lines;
    lines.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileRelease& file = *released[i];
        ChecksumLine line{files[i].published, static_cast<std::int64_t>(file.size), 0, crc32Text(file.crc32), {}};
        // A file without a copy keeps the gzip size 0 set above, which rollback and the served
        // check read as "no copy". Its digest is taken from the stored entry, so this loop must
        // run before the chunk list loop moves that entry away.
        if (file.copy) {
            summary.gzipBytes += file.copy->gzipSize;
            line.gzipSize = static_cast<std::int64_t>(file.copy->gzipSize);
            line.sha256 = file.copy->sha256;
        } else {
            // No copy to name: the field holds the file's own SHA-256, as the
            // chunk list does, so that the line keeps its form for every reader.
            ++summary.chunksOnlyFiles;
            line.sha256 = chunks::digestHex(file.stored->entry.sha256);
        }
        lines.push_back(std::move(line));
    }
    std::string list = formatChecksumList(lines);
    // The list names begin with a slash so that they can be appended to a URL path. It is cut off
    // here because std::filesystem takes a right side with a leading slash as absolute and would
    // drop the staging path.
    if (Status problem = writeSignedDocument((*staging)->path() / std::string(fileListName.substr(1)),
                                             (*staging)->path() / std::string(fileListSignatureName.substr(1)), list, key,
                                             digestSignaturesOf(patchDirectory)))
        return *problem;

    std::vector<chunks::ChunkListEntry> chunkList;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<StoredFile>& stored = released[i]->stored;
        if (!stored)
            continue;
        summary.chunks += stored->chunks;
        summary.chunksAdded += stored->chunksAdded;
        summary.chunkBytesAdded += stored->bytesAdded;
        // An index that overflowed is no error: the file stays out of the chunk list, the summary
        // carries a warning, and players get it through the gzip copy in the file list.
        if (!stored->indexed) {
            summary.warnings.push_back(files[i].source.string() + ": more than " + std::to_string(chunks::maxIndexChunks) +
                                       " chunks; published as its gzip copy only");
            continue;
        }
        chunkList.push_back(std::move(stored->entry));
        chunkList.back().path = files[i].published;
    }
    summary.chunkedFiles = chunkList.size();
    // No list when no file has an index: the version is then published as before.
    if (!chunkList.empty()) {
        if (Status problem = writeSignedDocument((*staging)->path() / std::string(chunks::chunkListName),
                                                 (*staging)->path() / std::string(chunks::chunkListSignatureName),
                                                 chunks::formatChunkList(chunkList), key,
                                                 digestSignaturesOf(patchDirectory)))
            return *problem;
    }
    // Estimated before the commit, while the patch directory still shows the state this release is
    // about to change.
    summary.update = estimateUpdate(patchDirectory, store, request.version, lines, chunkList, request.codePage);
    // Nothing after this step can fail, so a summary is returned only for a version that is in
    // place.
    if (Status problem = commitVersionDirectory((*staging)->path(), versionDirectory, request.existing))
        return *problem;
    return summary;
}

} // namespace orvendal::publish
