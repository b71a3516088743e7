#pragma once
// Building the published file set of one game version (of a channel: in
// TREE/patch/channels/NAME/<V>/ instead of TREE/patch/<V>/):
//   TREE/patch/<V>/files/<path>.gz   gzip copy of every game file (with
//                                    chunksOnly: of those without an index)
//   TREE/patch/<V>/checksums.txt     the file list, sorted by path bytes
//   TREE/patch/<V>/checksums.sig     its detached signature
//   TREE/patch/<V>/chunks.txt, .sig  the chunk list (signed): the index of
//                                    every file of at least 1 MiB
//   TREE/patch/chunks/...            the shared store of chunks and indexes

#include "failure.h"
#include "file_io.h"
#include "signing.h"
#include "update_estimate.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvendal::publish {

struct ReleaseRequest {
    std::filesystem::path gameDirectory;
    std::int32_t version = 0; // positive
    std::filesystem::path tree;
    std::string channel;            // empty: the default layout
    const char* codePage = nullptr; // iconv name the paths are published in
    int level = 6;                  // zlib level of the gzip copies
    Existing existing = Existing::Keep;
    bool chunks = true;             // chunk indexes and chunks for large files
    // A file with an index gets no gzip copy: it is listed with gzip size 0,
    // and launchers that read chunk data install it from its chunks.
    bool chunksOnly = false;
    std::size_t threads = 1;        // threads that read and compress
};

struct ReleaseSummary {
    std::size_t files = 0;
    std::uint64_t bytes = 0;     // game files
    std::uint64_t gzipBytes = 0; // their gzip copies
    std::size_t chunksOnlyFiles = 0;   // files published without a gzip copy
    std::size_t chunkedFiles = 0;      // files with a chunk index
    std::size_t chunks = 0;            // chunks in their indexes
    std::size_t chunksAdded = 0;       // chunks the store did not hold before
    std::uint64_t chunkBytesAdded = 0; // stored bytes of those and of new indexes
    std::optional<UpdateEstimate> update; // from the version before, when the tree holds one
    std::vector<std::string> warnings;
};

// Publishes the version described by `request`, reading and compressing on
// `request.threads` threads (a large file is read once and its blocks and
// chunks compressed on all of them) and printing progress on stderr. The same
// input gives a byte-identical tree, whatever the number of threads.
// Every name is checked before anything is written; the version directory
// is assembled beside its final place and moved there in one step, so the
// tree never holds a partial file set or a list without its files. An
// existing version directory is an OutputProblem unless `existing` is
// Replace, in which case it is swapped out in one step and then deleted.
// Chunks and indexes go into the shared store before the version directory
// moves into place (a failed run may leave some there, unnamed by any list).
// Runs on the calling thread plus worker threads it starts and joins.
Result<ReleaseSummary> publishRelease(const ReleaseRequest& request, const SigningKey& key);

} // namespace orvendal::publish
