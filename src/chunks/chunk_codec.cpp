/*
 * Packs chunks into raw deflate streams and unpacks them again, each in a single zlib call on
 * buffers sized beforehand. deflateChunk reports failure as a bare nullopt, while openChunk hands
 * back a reason through refused. openChunk checks the sizes before it allocates, and the digest
 * last, once the unpacked length is known to match.
 */
#include "chunks/chunk_codec.h"

#include <zlib.h>

namespace orvendal::chunks {
namespace {

// Negative window bits tell zlib to leave out its header and checksum, so both directions must
// pass the same value; 15 stands for a 32 KiB window.
constexpr int rawDeflateWindow = -15;

OpenedChunk refused(std::string problem)
{
    return {std::nullopt, std::move(problem)};
}

} // namespace

std::optional<std::string> deflateChunk(std::span<const unsigned char> chunk, int level)
{
    if (chunk.size() > maxChunkSize)
        return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, rawDeflateWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound is the worst case for this stream's settings, so one deflate call with Z_FINISH
    // has room to complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(chunk.size())), '\0');
    stream.next_in = const_cast<unsigned char*>(chunk.data());
    stream.avail_in = static_cast<uInt>(chunk.size());
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END || out.size() > maxCompressedChunkSize)
        return std::nullopt;
    return out;
}

OpenedChunk openChunk(std::string_view stored, const ChunkEntry& entry)
{
    if (stored.size() != entry.compressedSize)
        return refused(std::to_string(stored.size()) + " bytes, the index says " + std::to_string(entry.compressedSize));
    // Bounds the buffer allocated below to maxChunkSize + 1 bytes, whatever the entry claims.
    if (entry.size > maxChunkSize || entry.compressedSize > maxCompressedChunkSize)
        return refused("sizes over the caps");
    z_stream stream{};
    if (inflateInit2(&stream, rawDeflateWindow) != Z_OK)
        return refused("cannot start unpacking");
    // One byte of room beyond the entry's size shows a chunk that unpacks to more.
    std::string data(std::size_t{entry.size} + 1, '\0');
    stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = reinterpret_cast<unsigned char*>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    // Tested before the result code, because a stream that overfills the buffer may also stop
    // short of Z_STREAM_END and would then be reported as cut short. With an entry size of 100 the
    // buffer holds 101 bytes, and producing 101 is refused here.
    if (produced > entry.size)
        return refused("unpacks to more than the " + std::to_string(entry.size) + " bytes the index says");
    if (result != Z_STREAM_END)
        return refused(result == Z_DATA_ERROR ? "not a deflate stream" : "deflate stream cut short");
    if (trailing)
        return refused("bytes after the end of its deflate stream");
    if (produced != entry.size)
        return refused("unpacks to " + std::to_string(produced) + " bytes, the index says " + std::to_string(entry.size));
    // Drops the spare byte, which would otherwise be hashed along with the chunk.
    data.resize(produced);
    std::optional<Digest> digest = sha256Of(data.data(), data.size());
    if (!digest)
        return refused("cannot compute its SHA-256");
    if (*digest != entry.digest)
        return refused("SHA-256 " + digestHex(*digest) + " differs from its name");
    return {std::move(data), {}};
}

} // namespace orvendal::chunks
