/*
 * Stores a file as digest-named chunks plus an index that lists them in file order, so equal
 * content shares one object. Each block given to feed goes into the whole-file hash and the
 * chunker, which calls store back for each chunk it completes; finish flushes the last chunk and
 * then stores the index. The first failure, or more chunks than an index may hold, is remembered
 * in the object and turns later store calls into no-ops. Blocks must arrive in file order, with
 * finish called once after them.
 */
#include "chunk_store.h"

#include "chunks/chunk_codec.h"
#include "file_io.h"

#include <sys/stat.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// The size of the object at `target`, written with `content()` first when
// the store lacks it; `added` says whether it was. An object stored earlier,
// perhaps deflated by another zlib, counts with its own size.
template <class Content>
Result<std::uint64_t> storeObject(const fs::path& target, const Content& content, bool& added)
{
    added = false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link under the object's name does not count as a
    // stored object.
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, target.parent_path().string() + ": cannot create: " + ec.message()};
    // The content is produced only once the object is known to be absent, so a chunk already in
    // the store costs no compression.
    Result<std::string> bytes = content();
    if (!bytes)
        return bytes.failure();
    // With Existing::Keep the slower of two writers fails instead of replacing the object. It then
    // reports the size found and leaves `added` false, so the object is counted once.
    if (Status problem = writeFileAtomically(target, 0644, Existing::Keep, *bytes)) {
        // Another file of the release stored the same chunk meanwhile.
        if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return static_cast<std::uint64_t>(info.st_size);
        return *problem;
    }
    added = true;
    return static_cast<std::uint64_t>(bytes->size());
}

} // namespace

ChunkWriter::ChunkWriter(fs::path patchDirectory, int level) : patch_(std::move(patchDirectory)), level_(level) {}

Status ChunkWriter::feed(std::span<const unsigned char> block)
{
    fileSha_.update(block.data(), block.size());
    chunker_.feed(block.data(), block.size(), [this](std::span<const unsigned char> chunk) { store(chunk); });
    return problem_;
}

void ChunkWriter::store(std::span<const unsigned char> chunk)
{
    // One feed may complete several chunks, so the stop is tested here for each chunk and not just
    // between feeds.
    if (problem_ || overCap_)
        return;
    // Tested before the append, so a file of exactly maxIndexChunks chunks still gets its index;
    // the next chunk sets overCap_.
    if (index_.chunks.size() == chunks::maxIndexChunks) {
        overCap_ = true;
        return;
    }
    std::optional<chunks::Digest> digest = chunks::sha256Of(chunk.data(), chunk.size());
    if (!digest) {
        problem_ = Failure{ExitCode::OutputProblem, "cannot compute a chunk's SHA-256"};
        return;
    }
    const fs::path target = patch_ / chunks::chunkStorePath(*digest);
    bool added = false;
    Result<std::uint64_t> stored = storeObject(target, [&]() -> Result<std::string> {
        std::optional<std::string> deflated = chunks::deflateChunk(chunk, level_);
        if (!deflated)
            return Failure{ExitCode::OutputProblem, target.string() + ": cannot compress the chunk"};
        return std::move(*deflated);
    }, added);
    if (!stored) {
        problem_ = stored.failure();
        return;
    }
    // An object found in the store is judged by its size alone; its bytes are not read back.
    if (*stored == 0 || *stored > chunks::maxCompressedChunkSize) {
        problem_ = Failure{ExitCode::OutputProblem, target.string() + ": " + std::to_string(*stored) +
                                                        " bytes in the store, not a chunk (remove it and publish again)"};
        return;
    }
    // Repeats are listed again but stored once: chunks A, B, A in an empty store give three index
    // entries and a chunksAdded of 2.
    index_.chunks.push_back({*digest, static_cast<std::uint32_t>(chunk.size()), static_cast<std::uint32_t>(*stored)});
    index_.fileSize += chunk.size();
    if (added) {
        ++result_.chunksAdded;
        result_.bytesAdded += *stored;
    }
}

Result<StoredFile> ChunkWriter::finish()
{
    // The chunker may still hold the tail of the file, so problem_ and the chunk count are final
    // only after this call.
    chunker_.finish([this](std::span<const unsigned char> chunk) { store(chunk); });
    if (problem_)
        return *problem_;
    result_.chunks = index_.chunks.size();
    // Too many chunks is a success with `indexed` false and an unfilled entry; the chunks stored
    // up to the cap stay in the store.
    if (overCap_)
        return result_;
    std::optional<chunks::Digest> sha = chunks::parseDigestHex(fileSha_.finishHex());
    const std::string index = chunks::encodeIndex(index_);
    std::optional<chunks::Digest> indexDigest = chunks::sha256Of(index.data(), index.size());
    if (!sha || !indexDigest)
        return Failure{ExitCode::OutputProblem, "cannot compute a SHA-256"};
    bool added = false;
    // The index goes in after its chunks, so one that appears under its final name refers to
    // objects already stored.
    Result<std::uint64_t> stored = storeObject(patch_ / chunks::indexStorePath(*indexDigest),
                                               [&]() -> Result<std::string> { return index; }, added);
    if (!stored)
        return stored.failure();
    if (added)
        result_.bytesAdded += *stored;
    result_.indexed = true;
    result_.entry.size = index_.fileSize;
    result_.entry.sha256 = *sha;
    result_.entry.index = *indexDigest;
    result_.entry.indexSize = index.size();
    return result_;
}

} // namespace orvendal::publish
