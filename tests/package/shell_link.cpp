/*
 * Walks the link by offset: header flags tell whether an ID list must be skipped and whether
 * LinkInfo follows, then two texts found through LinkInfo's offsets are joined into the path.
 */
#include "package/shell_link.h"
#include "platform/text_encoding.h"

#include <cstdint>

namespace orvendal::test {
namespace {

constexpr std::uint32_t hasLinkTargetIdList = 0x1;
constexpr std::uint32_t hasLinkInfo = 0x2;

// Little-endian, so bytes 34 12 read as 0x1234. Bytes past the end count as zero; `width` must not
// exceed 4.
std::uint32_t number(const std::string& bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A NUL-ended text at `at`: bytes, or UTF-16LE units converted to UTF-8.
std::string text(const std::string& bytes, std::size_t at, bool wide)
{
    std::wstring units;
    for (std::size_t i = at; i < bytes.size(); i += wide ? 2 : 1) {
        std::uint32_t code = number(bytes, i, wide ? 2 : 1);
        if (code == 0)
            break;
        units += static_cast<wchar_t>(code);
    }
    return platform::toUtf8(units);
}

} // namespace

std::string shellLinkTarget(const std::string& link)
{
    constexpr std::size_t headerSize = 0x4C;
    if (link.size() < headerSize || number(link, 0, 4) != headerSize)
        return "";
    const std::uint32_t flags = number(link, 0x14, 4);
    std::size_t at = headerSize;
    // The list's 2-byte length leaves itself out: a length of 0x10 moves `at` from 0x4C to 0x5E.
    if (flags & hasLinkTargetIdList)
        at += 2 + number(link, at, 2);
    if (!(flags & hasLinkInfo) || at + 28 > link.size())
        return "";
    const std::uint32_t infoHeaderSize = number(link, at + 4, 4);
    // Only a header of at least 0x24 bytes has room for the Unicode offsets at 28 and 32, which
    // count from LinkInfo's start.
    if (infoHeaderSize >= 0x24)
        return text(link, at + number(link, at + 28, 4), true) + text(link, at + number(link, at + 32, 4), true);
    return text(link, at + number(link, at + 16, 4), false) + text(link, at + number(link, at + 24, 4), false);
}

} // namespace orvendal::test
