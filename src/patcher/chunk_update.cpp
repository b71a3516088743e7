#include "patcher/chunk_update.h"

#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_layout.h"
#include "patcher/files_in_flight.h"
#include "patcher/patch_file_entry.h"
#include "patcher/signed_pair.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/writeback_pacer.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvendal {

namespace {

// Chunks fetched at once. A fetched chunk is held only until its first use:
// a later one reads it back from the new file. So one batch (at most 16
// chunks of the largest size, 4 MiB) is all the chunk data a rebuild holds,
// whatever its index repeats.
constexpr std::size_t chunksPerBatch = 16;
constexpr int concurrentChunkFetches = 4;

struct DigestHash {
    std::size_t operator()(const chunks::Digest& digest) const
    {
        std::size_t value;
        std::memcpy(&value, digest.data(), sizeof value);
        return value;
    }
};

// A request of the chunk path, whose failures show no box: it falls back
// to the gzip copy, whose own failure is the one the player sees.
TransferRequest quietRequest(std::int64_t maxBytes, std::atomic<std::int64_t>* runningTotal = nullptr)
{
    TransferRequest request;
    request.maxBytes = maxBytes;
    request.runningTotal = runningTotal;
    return request;
}

void logFallback(const PatchFileEntry& entry, const std::string& why)
{
    platform::logLine(entry.path + ": taking the gzip copy instead of chunks: " + why);
}

// Where a chunk the file needs lies on the disk.
struct LocalChunk {
    std::size_t file = 0; // which of the files searched, or the new file itself (written before)
    std::int64_t offset = 0;
    std::uint32_t size = 0;
};

using LocalChunks = std::unordered_map<chunks::Digest, LocalChunk, DigestHash>;

// Cuts `path` as the publisher cut its file; nullopt when the file cannot
// be read to its end.
std::optional<chunks::ChunkLayout> cutFile(const std::wstring& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::openFile(path, "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    chunks::LayoutCutter cutter;
    std::vector<unsigned char> block(1 << 20);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
        if (got > 0)
            cutter.feed(block.data(), got);
        if (got < block.size())
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return cutter.finish();
}

// Keeps the chunks of `layout` (of the `fileNumber`th file searched) that
// `wanted` names and `found` lacks.
void takeWanted(const chunks::ChunkLayout& layout, std::size_t fileNumber,
                const std::unordered_map<chunks::Digest, int, DigestHash>& wanted, LocalChunks& found)
{
    for (const chunks::PlacedChunk& chunk : layout)
        if (wanted.count(chunk.digest) != 0)
            found.try_emplace(chunk.digest, LocalChunk{fileNumber, chunk.offset, chunk.size});
}

// Where the chunks of the installed file lie. The recorded version's index
// when it can be had (its fetch counted like the new index's), then the
// check's cut, and only then a cut of its own: a read of the whole file.
// nullopt when the file cannot be read.
std::optional<chunks::ChunkLayout> installedLayout(const InstalledChunks& installed, const PatchFileEntry& entry,
                                                   const std::wstring& installedPath, const std::string& storeUrl,
                                                   const TransferOptions& transfer, const ChunkProgress& progress,
                                                   const std::function<void(std::int64_t)>& fetched)
{
    if (const chunks::ChunkListEntry* recorded = installed.recordedIndex) {
        std::string indexBytes;
        const TransferResult indexFetch =
            getRemoteTextFile(storeUrl + "/" + chunks::indexStorePath(recorded->index), &indexBytes,
                              quietRequest(static_cast<std::int64_t>(recorded->indexSize), progress.runningTotal),
                              transfer);
        fetched(static_cast<std::int64_t>(indexBytes.size()));
        std::string problem;
        std::optional<chunks::ParsedIndex> parsed;
        const std::optional<chunks::Digest> digest = chunks::sha256Of(indexBytes.data(), indexBytes.size());
        if (!indexFetch)
            problem = "it could not be fetched: " + indexFetch.failure;
        else if (!digest || *digest != recorded->index)
            problem = "it differs from its signed digest";
        else if (parsed = chunks::parseIndex(indexBytes); !parsed->index)
            problem = "it is unusable: " + parsed->problem;
        else if (parsed->index->fileSize != recorded->size ||
                 recorded->size != static_cast<std::uint64_t>(entry.installedSize))
            problem = "it describes a file of another size";
        else
            return chunks::layoutOf(*parsed->index);
        platform::logLine(entry.path + ": the installed version's chunk index is not taken, " + problem +
                          ": the installed file is cut");
    }
    if (installed.checkedCut)
        return *installed.checkedCut;
    return cutFile(installedPath);
}

// What the rebuild has taken from the phase's counters, put back as the
// gzip copy's when it falls back.
class Ledger {
public:
    Ledger(const PatchFileEntry& entry, const ChunkProgress& progress) : entry_(entry), progress_(progress) {}

    // The chunk path will fetch `bytes` in all (those fetched already included).
    void plan(std::int64_t bytes)
    {
        saved_ = entry_.compressedSize - bytes;
        *progress_.plannedTotal -= saved_;
        *progress_.fileMaximum = bytes;
    }
    // Any thread.
    void fetched(std::int64_t bytes)
    {
        fetched_ += bytes;
        *progress_.fileBytes += bytes;
    }
    // The gzip copy follows: what was fetched here stays counted as done, so
    // the phase's total grows by it.
    void fallBack()
    {
        *progress_.plannedTotal += saved_ + fetched_;
        *progress_.fileBytes = 0;
        *progress_.fileMaximum = entry_.compressedSize;
    }

private:
    const PatchFileEntry& entry_;
    const ChunkProgress& progress_;
    std::int64_t saved_ = 0;
    std::atomic<std::int64_t> fetched_{0};
};

// Writes the rebuilt file and takes its digests on the way.
class Output {
public:
    explicit Output(std::FILE* out) : out_(out), writeback_(out) {}

    bool write(const void* data, std::size_t size)
    {
        crc_ = crc32Update(crc_, data, size);
        written_ += static_cast<std::int64_t>(size);
        if (!sha256_.update(data, size))
            return false;
        errno = 0;
        if (std::fwrite(data, 1, size, out_) == size && writeback_.wrote(size))
            return true;
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    std::int64_t written() const { return written_; }
    // The errno of the write that failed; 0 when none did.
    int error() const { return error_; }
    std::uint32_t crc() const { return crc_; }
    std::string sha256() { return sha256_.finishHex(); }

private:
    std::FILE* out_;
    platform::WritebackPacer writeback_;
    std::uint32_t crc_ = 0;
    std::int64_t written_ = 0;
    int error_ = 0;
    Sha256Stream sha256_;
};

} // namespace

ChunkFiles fetchChunkFiles(const std::string& versionUrl, const std::optional<std::string>& boundDigest,
                           const Deployment& deployment, const TransferOptions& transfer,
                           std::string_view withoutIt)
{
    // The version folder's parent holds the signatures by digest.
    const SignedSource source{"chunk list", versionUrl + "/" + std::string(chunks::chunkListName),
                              versionUrl + "/" + std::string(chunks::chunkListSignatureName),
                              digestSignaturesFor(versionUrl.substr(0, versionUrl.rfind('/')))};
    std::string list;
    std::string signature;
    const std::vector<TransferResult> fetched = getRemoteTextFiles(
        {{source.documentUrl, &list, quietRequest(-1)}, {source.signatureUrl, &signature, quietRequest(-1)}}, transfer);
    if (const TransferResult& listFetch = fetched[0]; !listFetch) {
        // A version without chunk data, as every version before it, has
        // nothing to say, unless its version document names a chunk list.
        if (boundDigest)
            platform::logLine("The chunk list " + source.documentUrl +
                              " that the version document binds could not be fetched (" + listFetch.failure +
                              "): " + std::string(withoutIt));
        return {};
    }
    if (const TransferResult& signatureFetch = fetched[1]; !signatureFetch) {
        platform::logLine("The chunk list's signature " + source.signatureUrl + " could not be fetched (" +
                          signatureFetch.failure + "): " + std::string(withoutIt));
        return {};
    }
    // Only the chunk list of this version: another version's would rebuild
    // files the file list does not name.
    if (!verifySignedPair(source, list, signature, deployment, transfer, boundToDigest(boundDigest), noBox)) {
        platform::logLine("No chunk data for " + versionUrl + ": " + std::string(withoutIt));
        return {};
    }
    chunks::ParsedChunkList parsed = chunks::parseChunkList(list);
    if (!parsed.problems.empty()) {
        platform::logLine("The chunk list " + source.documentUrl + " is malformed (" + parsed.problems.front() +
                          "): " + std::string(withoutIt));
        return {};
    }
    ChunkFiles files;
    for (chunks::ChunkListEntry& entry : parsed.entries) {
        std::string path = entry.path;
        files.emplace(std::move(path), std::move(entry));
    }
    return files;
}

bool publishesNoCopy(const PatchFileEntry& entry)
{
    return entry.compressedSize == 0;
}

RebuildResult rebuildFromChunks(const PatchFileEntry& entry, const chunks::ChunkListEntry& listed,
                                const std::wstring& installedPath, const std::wstring& interruptedPath, std::FILE* out,
                                const std::string& storeUrl, const TransferOptions& transfer,
                                const ChunkProgress& progress, const InstalledChunks& installed)
{
    using Outcome = RebuildResult::Outcome;
    Ledger ledger(entry, progress);
    auto fallBack = [&](const std::string& why, int writeError = 0) {
        ledger.fallBack();
        logFallback(entry, why);
        return RebuildResult{Outcome::TakeCopy, writeError};
    };
    auto stopped = [&] {
        platform::logLine(entry.path + ": stopped while it was rebuilt from chunks");
        return RebuildResult{Outcome::Stopped};
    };
    if (listed.size != static_cast<std::uint64_t>(entry.size))
        return fallBack("the chunk list gives another size than the file list");

    std::string indexBytes;
    const TransferResult indexFetch =
        getRemoteTextFile(storeUrl + "/" + chunks::indexStorePath(listed.index), &indexBytes,
                          quietRequest(static_cast<std::int64_t>(listed.indexSize), progress.runningTotal),
                          transfer);
    ledger.fetched(static_cast<std::int64_t>(indexBytes.size()));
    if (indexFetch.stopped)
        return stopped();
    if (!indexFetch)
        return fallBack("the chunk index could not be fetched: " + indexFetch.failure);
    const std::optional<chunks::Digest> indexDigest = chunks::sha256Of(indexBytes.data(), indexBytes.size());
    if (!indexDigest || *indexDigest != listed.index)
        return fallBack("the chunk index differs from its signed digest");
    chunks::ParsedIndex parsed = chunks::parseIndex(indexBytes);
    if (!parsed.index)
        return fallBack("the chunk index is unusable: " + parsed.problem);
    const chunks::ChunkIndex& index = *parsed.index;
    if (index.fileSize != listed.size)
        return fallBack("the chunk index describes a file of another size");

    // How often each chunk is needed; those not on the disk are fetched
    // once each.
    std::unordered_map<chunks::Digest, int, DigestHash> uses;
    for (const chunks::ChunkEntry& chunk : index.chunks)
        ++uses[chunk.digest];
    // The files chunks are taken from: the installed file, unless the file
    // is new, and a cut run's staging file, which holds the start of a new
    // file, maybe of this one: every chunk of it the index names is fetched
    // no more. Bytes of any other origin only miss their digests.
    LocalChunks local;
    std::vector<std::wstring> sources;
    const bool isInstalled = platform::fileAttributes(installedPath).has_value();
    std::int64_t layoutBytes = 0;
    if (isInstalled) {
        const std::optional<chunks::ChunkLayout> layout =
            installedLayout(installed, entry, installedPath, storeUrl, transfer, progress, [&](std::int64_t bytes) {
                layoutBytes += bytes;
                ledger.fetched(bytes);
            });
        if (!layout)
            return fallBack("the installed file could not be read");
        takeWanted(*layout, sources.size(), uses, local);
        sources.push_back(installedPath);
    }
    std::optional<std::size_t> interrupted;
    if (!interruptedPath.empty() && platform::fileAttributes(interruptedPath)) {
        const std::size_t number = sources.size();
        const std::size_t before = local.size();
        if (const std::optional<chunks::ChunkLayout> cut = cutFile(interruptedPath)) {
            takeWanted(*cut, number, uses, local);
            if (local.size() > before) {
                sources.push_back(interruptedPath);
                interrupted = number;
            }
        }
    }
    std::int64_t reused = 0;
    std::int64_t toFetch = 0;
    for (const chunks::ChunkEntry& chunk : index.chunks)
        if (auto found = local.find(chunk.digest); found != local.end() && found->second.file == interrupted)
            reused += chunk.size;
        else if (found == local.end() && uses[chunk.digest] > 0) {
            toFetch += chunk.compressedSize;
            uses[chunk.digest] = -uses[chunk.digest]; // counted once; negative marks "to fetch"
        }
    // The index is part of the price: a file that is new, or changed all
    // over, costs its chunks and the index against the copy alone. The
    // installed version's index, fetched to place the installed file's
    // chunks, is spent whatever is chosen.
    const std::int64_t cost = static_cast<std::int64_t>(indexBytes.size()) + toFetch;
    if (!publishesNoCopy(entry) && cost > entry.compressedSize)
        return fallBack("its missing chunks and their index (" + std::to_string(cost) +
                        " bytes) would cost more than the gzip copy");
    ledger.plan(cost + layoutBytes);

    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> files;
    for (const std::wstring& source : sources) {
        files.emplace_back(platform::openFile(source, "rb"), std::fclose);
        if (!files.back())
            return fallBack("a file on the disk could not be opened again");
    }
    // A fetched chunk needed again is read back from where it was written.
    const std::size_t newFile = files.size();
    // Fetched chunks not yet written: one batch at most.
    std::unordered_map<chunks::Digest, std::string, DigestHash> fetched;
    std::size_t planned = 0; // chunks before it have been fetched or are local
    Output output(out);
    std::vector<unsigned char> buffer(chunks::maxChunkSize);
    std::atomic<bool> stopSeen{false};

    // Fetches the next chunks the file lacks, from `from` on, several at once.
    auto fetchBatch = [&](std::size_t from) -> std::string {
        std::vector<const chunks::ChunkEntry*> batch;
        for (planned = std::max(planned, from); planned < index.chunks.size() && batch.size() < chunksPerBatch;
             ++planned) {
            const chunks::ChunkEntry& chunk = index.chunks[planned];
            if (local.count(chunk.digest) || fetched.count(chunk.digest))
                continue;
            if (std::none_of(batch.begin(), batch.end(),
                             [&](const chunks::ChunkEntry* other) { return other->digest == chunk.digest; }))
                batch.push_back(&chunk);
        }
        std::vector<std::string> bodies(batch.size());
        std::vector<std::string> problems(batch.size());
        forEachConcurrently(
            batch.size(), concurrentChunkFetches,
            [&](std::size_t i) {
                const chunks::ChunkEntry& chunk = *batch[i];
                std::string stored;
                const TransferResult result =
                    getRemoteTextFile(storeUrl + "/" + chunks::chunkStorePath(chunk.digest), &stored,
                                      quietRequest(chunk.compressedSize, progress.runningTotal),
                                      transfer);
                ledger.fetched(static_cast<std::int64_t>(stored.size()));
                if (result.stopped)
                    stopSeen = true;
                if (!result) {
                    problems[i] = "a chunk could not be fetched: " + result.failure;
                    return;
                }
                chunks::OpenedChunk opened = chunks::openChunk(stored, chunk);
                if (!opened.data)
                    problems[i] = "chunk " + chunks::digestHex(chunk.digest) + ": " + opened.problem;
                else
                    bodies[i] = std::move(*opened.data);
            },
            [] {});
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!problems[i].empty())
                return problems[i];
            fetched.emplace(batch[i]->digest, std::move(bodies[i]));
        }
        return {};
    };

    for (std::size_t i = 0; i < index.chunks.size(); ++i) {
        const chunks::ChunkEntry& chunk = index.chunks[i];
        if (auto found = local.find(chunk.digest); found != local.end()) {
            const bool written = found->second.file == newFile;
            std::FILE* file = written ? out : files[found->second.file].get();
            if (!platform::seekFile(file, found->second.offset) ||
                std::fread(buffer.data(), 1, chunk.size, file) != chunk.size)
                return fallBack("a file on the disk could not be read again");
            // The new file is written on at its end again.
            if (written && !platform::seekFile(out, output.written()))
                return fallBack("the new file could not be written", errno);
            if (!output.write(buffer.data(), chunk.size))
                return fallBack("the new file could not be written", output.error());
            continue;
        }
        auto have = fetched.find(chunk.digest);
        if (have == fetched.end()) {
            if (std::string problem = fetchBatch(i); !problem.empty())
                return stopSeen ? stopped() : fallBack(problem);
            have = fetched.find(chunk.digest);
            if (have == fetched.end())
                return fallBack("a chunk went missing"); // cannot happen: fetchBatch starts at i
        }
        const std::int64_t offset = output.written();
        if (!output.write(have->second.data(), have->second.size()))
            return fallBack("the new file could not be written", output.error());
        // uses is negative for fetched chunks: one more use done. Later uses
        // take the bytes just written, so none of them is fetched again.
        if (++uses[chunk.digest] != 0)
            local.emplace(chunk.digest, LocalChunk{newFile, offset, chunk.size});
        fetched.erase(have);
    }

    // The file list's size and CRC-32 and the chunk list's SHA-256, both
    // signed: a rebuilt file is exactly the published one or none at all.
    if (output.written() != entry.size || crc32Text(output.crc()) != entry.crc32)
        return fallBack("the rebuilt file differs from the file list");
    if (output.sha256() != chunks::digestHex(listed.sha256))
        return fallBack("the rebuilt file differs from its signed SHA-256");
    platform::logLine(entry.path + (isInstalled ? ": rebuilt from chunks, " : ": installed from chunks, ") +
                      std::to_string(toFetch) + " bytes of chunks fetched" +
                      (reused > 0 ? ", " + std::to_string(reused) + " bytes taken up from an interrupted run" : ""));
    return {Outcome::Rebuilt};
}

} // namespace orvendal
