#pragma once
// Delta updates: a marked file rebuilt from the chunks it already has on disk
// and the ones the version's chunk store adds, instead of its whole gzip
// copy. Every failure here only means "take the gzip copy" and is logged, so
// the gzip copy's failure rules stay the only ones a player meets.

#include "chunks/chunk_layout.h"
#include "chunks/chunk_list.h"
#include "settings/deployment.h"
#include "transfer/http_transfer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvendal {

struct PatchFileEntry;

// The files of a version that have a chunk index, by published path.
using ChunkFiles = std::unordered_map<std::string, chunks::ChunkListEntry>;

// The version's signed chunk list (chunks.txt and chunks.sig beside the file
// list at `versionUrl`), taken only when its SHA-256 is `boundDigest`, where
// the version document binds one (patcher/signed_pair.h). Empty, with the
// reason logged, when the version has none, the list is refused (its
// signature does not verify with the deployment's keys or its digest
// differs, also as fetched once more past caches) or a line is malformed;
// the log line ends with `withoutIt`, what follows. Never shows a box. Any
// thread.
ChunkFiles fetchChunkFiles(const std::string& versionUrl, const std::optional<std::string>& boundDigest,
                           const Deployment& deployment, const TransferOptions& transfer,
                           std::string_view withoutIt = "every file comes as its gzip copy");

// Where a rebuild's fetched bytes are counted.
struct ChunkProgress {
    std::atomic<std::int64_t>* fileBytes;    // the file's bar: set from 0
    std::atomic<std::int64_t>* fileMaximum;  // the file's bar: what it runs up to
    std::atomic<std::int64_t>* runningTotal; // the phase's bytes done
    std::atomic<std::int64_t>* plannedTotal; // the phase's bytes to fetch: lowered by what the chunks save
};

// What is known of where the installed file's chunks lie, so that it need
// not be read to be cut.
struct InstalledChunks {
    // The chunk list entry of the version the record of the installed files
    // vouches the file is (patcher/installed_files.h): its index, fetched
    // from the store and held to its signed digest and size, is the layout.
    const chunks::ChunkListEntry* recordedIndex = nullptr;
    // The local check's cut, made in its pass over the file.
    std::shared_ptr<const chunks::ChunkLayout> checkedCut;
};

// Whether a version published no gzip copy of a file it has chunk data for
// (its file list gives the copy's size as 0): the file comes from its chunks
// alone, whatever they cost.
bool publishesNoCopy(const PatchFileEntry& entry);

// How a rebuild from chunks ended.
struct RebuildResult {
    enum class Outcome {
        Rebuilt,  // `out` holds exactly the published file
        TakeCopy, // the gzip copy is to be taken instead (the reason logged)
        Stopped,  // TransferOptions::stop: `out` holds the start of the file, for a later run to take up
    };
    Outcome outcome = Outcome::TakeCopy;
    // TakeCopy because writing `out` failed: its errno (ENOSPC: the disk is full).
    int writeError = 0;
};

// Writes the file `entry` names into `out` (freshly created, opened for
// binary reading and writing), from the chunks of `installedPath` (when the
// file is installed) and of `interruptedPath` (the staging file a killed or
// stopped run left, when there is one) that the index names, each held to
// its digest — in the installed file where `installed` places them (it is
// then read only for the chunks it keeps) or where a cut of it finds them,
// in the interrupted one where its cut finds them — and those fetched from
// the chunk store under `storeUrl` (the URL of patch/), several at once,
// each once: a chunk the index names again is read back from `out`. Chunks are written in index order, so that what a
// cut run leaves in `out` is the start of the file. Of the fetched chunks it
// holds one batch at a time (at most 4 MiB), whatever the index repeats.
// Rebuilt when `out` holds exactly the published file: the listed size,
// CRC-32 and the signed SHA-256. TakeCopy, with the reason logged and the
// progress put back to the gzip copy's, when the chunks to fetch and the
// index would cost more than the gzip copy (unless none is published) or
// anything fails (a fetch, a digest, a cap, a read, a write); `out` then
// holds anything. Never shows a box. On the thread updating the file.
RebuildResult rebuildFromChunks(const PatchFileEntry& entry, const chunks::ChunkListEntry& listed,
                                const std::wstring& installedPath, const std::wstring& interruptedPath, std::FILE* out,
                                const std::string& storeUrl, const TransferOptions& transfer,
                                const ChunkProgress& progress, const InstalledChunks& installed = {});

} // namespace orvendal
