#include "transfer/digests.h"

#include <algorithm>
#include <cstdio>
#include <zlib.h>

namespace orvendal {

std::uint32_t crc32Update(std::uint32_t previous, const void* data, std::size_t length)
{
    // zlib continues a finished CRC exactly as required and is an order of
    // magnitude faster than a byte-wise table. Its length is a uInt, so feed
    // larger blocks in pieces. It returns 0 for a null buffer, hence the early
    // return that keeps the value for an empty block.
    constexpr std::size_t maxPiece = 1u << 30;
    const auto* bytes = static_cast<const Bytef*>(data);
    uLong crc = previous;
    while (length > 0) {
        std::size_t piece = std::min(length, maxPiece);
        crc = ::crc32(crc, bytes, static_cast<uInt>(piece));
        bytes += piece;
        length -= piece;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string crc32Text(std::uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

} // namespace orvendal
