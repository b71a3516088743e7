#include "transfer/digests.h"

#include <cstdio>

#ifdef ORVENDAL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#elif defined(__linux__)
#error "Linux builds compute CRC-32 with libdeflate (scripts/setup installs libdeflate-dev)"
#else
#include <algorithm>
#include <zlib.h>
#endif

namespace orvendal {

std::uint32_t crc32Update(std::uint32_t previous, const void* data, std::size_t length)
{
#ifdef ORVENDAL_HAVE_LIBDEFLATE
    // The same CRC, continued from a finished value as zlib does it, computed
    // with carry-less multiplication: several times zlib's speed, which the
    // local check of a warm installation is bound by.
    if (length == 0)
        return previous;
    return libdeflate_crc32(previous, data, length);
#else
    // zlib continues a finished CRC exactly as required. Its length is a
    // uInt, so larger blocks go in pieces. It returns 0 for a null buffer,
    // hence the loop that keeps the value for an empty block.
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
#endif
}

std::string crc32Text(std::uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

} // namespace orvendal
