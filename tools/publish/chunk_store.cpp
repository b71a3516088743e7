/*
 * Stores chunks and their indexes as files named after their SHA-256, so equal content ends up in
 * a single object. Both public functions compute the digest, derive the target path from it and
 * leave the rest to storeObject, which writes only what is not there yet. A file's chunks are
 * stored first and its index after them, since the index is built from the entries storeChunk
 * returns.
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
    // lstat does not follow links, so a symlink under this name is not taken for a stored object.
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, target.parent_path().string() + ": cannot create: " + ec.message()};
    // content() is called only once the lookup has found nothing, so a chunk that is already
    // stored costs no compression.
    Result<std::string> bytes = content();
    if (!bytes)
        return bytes.failure();
    if (Status problem = writeFileAtomically(target, 0644, Existing::Keep, *bytes)) {
        // Another thread stored the same object meanwhile.
        if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return static_cast<std::uint64_t>(info.st_size);
        return *problem;
    }
    added = true;
    return static_cast<std::uint64_t>(bytes->size());
}

} // namespace

Result<StoredChunk> storeChunk(const fs::path& patchDirectory, std::span<const unsigned char> chunk, int level)
{
    // The digest covers the chunk before it is deflated, so its name in the store does not depend
    // on level: publishing again with another level finds the same object.
    std::optional<chunks::Digest> digest = chunks::sha256Of(chunk.data(), chunk.size());
    if (!digest)
        return Failure{ExitCode::OutputProblem, "cannot compute a chunk's SHA-256"};
    const fs::path target = patchDirectory / chunks::chunkStorePath(*digest);
    StoredChunk stored;
    Result<std::uint64_t> size = storeObject(target, [&]() -> Result<std::string> {
        std::optional<std::string> deflated = chunks::deflateChunk(chunk, level);
        if (!deflated)
            return Failure{ExitCode::OutputProblem, target.string() + ": cannot compress the chunk"};
        return std::move(*deflated);
    }, stored.added);
    if (!size)
        return size.failure();
    // This looks at the size of an object found in the store as well as of one just written. The
    // content of a found object is not read.
    if (*size == 0 || *size > chunks::maxCompressedChunkSize)
        return Failure{ExitCode::OutputProblem, target.string() + ": " + std::to_string(*size) +
                                                    " bytes in the store, not a chunk (remove it and publish again)"};
    stored.entry = {*digest, static_cast<std::uint32_t>(chunk.size()), static_cast<std::uint32_t>(*size)};
    return stored;
}

Result<StoredFile> storeIndex(const fs::path& patchDirectory, const chunks::ChunkIndex& index,
                              const chunks::Digest& fileSha256)
{
    StoredFile result;
    result.chunks = index.chunks.size();
    const std::string bytes = chunks::encodeIndex(index);
    std::optional<chunks::Digest> digest = chunks::sha256Of(bytes.data(), bytes.size());
    if (!digest)
        return Failure{ExitCode::OutputProblem, "cannot compute a SHA-256"};
    bool added = false;
    Result<std::uint64_t> stored = storeObject(patchDirectory / chunks::indexStorePath(*digest),
                                               [&]() -> Result<std::string> { return bytes; }, added);
    if (!stored)
        return stored.failure();
    // An index that was there already adds no bytes; only a new one counts towards what this
    // version brings into the store.
    if (added)
        result.bytesAdded += *stored;
    // Set only here, so a StoredFile that did not come from storeIndex keeps indexed false.
    result.indexed = true;
    result.entry.size = index.fileSize;
    result.entry.sha256 = fileSha256;
    result.entry.index = *digest;
    result.entry.indexSize = bytes.size();
    return result;
}

} // namespace orvendal::publish
