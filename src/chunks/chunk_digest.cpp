/*
 * Converts digests between raw bytes and hex text, and hashes memory by parsing the hex that
 * Sha256Stream returns.
 */
#include "chunks/chunk_digest.h"

#include "transfer/hex_text.h"
#include "transfer/sha256_stream.h"

namespace orvendal::chunks {

std::string digestHex(const Digest& digest)
{
    return lowerHex(digest.data(), digest.size());
}

std::optional<Digest> parseDigestHex(std::string_view text)
{
    if (text.size() != 2 * Digest{}.size())
        return std::nullopt;
    // Upper-case digits give -1 too, so each digest has one accepted spelling.
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = nibble(text[2 * i]);
        int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "a7" gives 10 and 7, and 10 << 4 | 7 is 167.
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

std::optional<Digest> sha256Of(const void* data, std::size_t size)
{
    Sha256Stream stream;
    stream.update(data, size);
    // Text in any other form than parseDigestHex accepts comes out as nullopt.
    return parseDigestHex(stream.finishHex());
}

} // namespace orvendal::chunks
