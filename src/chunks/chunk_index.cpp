/*
 * Writes and reads the binary chunk index. encodeIndex appends the fields in order through
 * putLittle, and parseIndex picks them up again at fixed offsets through getLittle, so a change to
 * one side needs the same change in the other. parseIndex settles the total length before it
 * touches an entry, then checks each entry and finally their sum.
 */
#include "chunks/chunk_index.h"

#include <cstring>

namespace orvendal::chunks {
namespace {

constexpr std::string_view magic{"ORVCIDX1", 8};

// Appends the low `bytes` bytes of value, lowest first: 300 in four bytes becomes 2C 01 00 00.
// Higher bytes are dropped.
void putLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Does no bounds check of its own; the caller must know that offset + bytes lies within `in`.
std::uint64_t getLittle(std::string_view in, std::size_t offset, int bytes)
{
    std::uint64_t value = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and set all the higher bits.
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[offset + static_cast<std::size_t>(i)])} << (8 * i);
    return value;
}

ParsedIndex refused(std::string problem)
{
    return {std::nullopt, std::move(problem)};
}

} // namespace

std::string encodeIndex(const ChunkIndex& index)
{
    std::string out(magic);
    out.reserve(indexHeaderSize + index.chunks.size() * indexEntrySize);
    // These three go out in the order in which parseIndex compares them, at offsets 8, 12 and 16.
    putLittle(out, minChunkSize, 4);
    putLittle(out, normalChunkSize, 4);
    putLittle(out, maxChunkSize, 4);
    putLittle(out, index.chunks.size(), 4);
    putLittle(out, index.fileSize, 8);
    for (const ChunkEntry& chunk : index.chunks) {
        out.append(reinterpret_cast<const char*>(chunk.digest.data()), chunk.digest.size());
        putLittle(out, chunk.size, 4);
        putLittle(out, chunk.compressedSize, 4);
    }
    return out;
}

ParsedIndex parseIndex(std::string_view bytes)
{
    if (bytes.size() > maxIndexBytes)
        return refused(std::to_string(bytes.size()) + " bytes, over the cap of " + std::to_string(maxIndexBytes));
    // Has to come before the header fields are read, since those reads rely on 32 bytes being
    // there.
    if (bytes.size() < indexHeaderSize)
        return refused("truncated: " + std::to_string(bytes.size()) + " bytes, shorter than the header");
    if (bytes.substr(0, magic.size()) != magic)
        return refused("not a chunk index (wrong magic)");
    if (getLittle(bytes, 8, 4) != minChunkSize || getLittle(bytes, 12, 4) != normalChunkSize ||
        getLittle(bytes, 16, 4) != maxChunkSize)
        return refused("made with other chunk sizes than " + std::to_string(minChunkSize) + "/" +
                       std::to_string(normalChunkSize) + "/" + std::to_string(maxChunkSize));
    const std::uint64_t count = getLittle(bytes, 20, 4);
    if (count > maxIndexChunks)
        return refused(std::to_string(count) + " chunks, over the cap of " + std::to_string(maxIndexChunks));
    // The cap on count keeps this product small, so it cannot overflow. Three chunks need 32 + 3 *
    // 40 = 152 bytes.
    const std::uint64_t expected = indexHeaderSize + count * indexEntrySize;
    if (bytes.size() != expected)
        return refused((bytes.size() < expected ? "truncated: " : "trailing bytes: ") + std::to_string(bytes.size()) +
                       " bytes, " + std::to_string(count) + " chunks need " + std::to_string(expected));

    ChunkIndex index;
    index.fileSize = getLittle(bytes, 24, 8);
    // Comes after the length check, so the memory taken is in proportion to bytes that were really
    // received, not to a bare count in the header.
    index.chunks.resize(count);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = indexHeaderSize + i * indexEntrySize;
        ChunkEntry& chunk = index.chunks[i];
        std::memcpy(chunk.digest.data(), bytes.data() + at, chunk.digest.size());
        chunk.size = static_cast<std::uint32_t>(getLittle(bytes, at + 32, 4));
        chunk.compressedSize = static_cast<std::uint32_t>(getLittle(bytes, at + 36, 4));
        // With a count of 3, entries 0 and 1 must reach minChunkSize, while entry 2 may be as
        // short as 1 byte.
        const std::uint32_t least = i + 1 == count ? 1 : minChunkSize;
        if (chunk.size < least || chunk.size > maxChunkSize)
            return refused("chunk " + std::to_string(i) + ": " + std::to_string(chunk.size) + " bytes, outside " +
                           std::to_string(least) + " to " + std::to_string(maxChunkSize));
        if (chunk.compressedSize == 0 || chunk.compressedSize > maxCompressedChunkSize)
            return refused("chunk " + std::to_string(i) + ": compressed size " + std::to_string(chunk.compressedSize) +
                           " outside 1 to " + std::to_string(maxCompressedChunkSize));
        total += chunk.size;
    }
    // With no chunks the total stays 0, so an empty index passes only with a file size of 0.
    if (total != index.fileSize)
        return refused("chunks add up to " + std::to_string(total) + " bytes, the file size is " +
                       std::to_string(index.fileSize));
    return {std::move(index), {}};
}

} // namespace orvendal::chunks
