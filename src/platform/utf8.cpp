#include "platform/text_encoding.h"

#include "platform/utf8_codec.h"

#include <cstdint>

namespace orvendal::platform {
namespace {

// wchar_t holds UTF-32 on Linux and UTF-16 on Windows; code points above
// U+FFFF take a surrogate pair in the latter.
constexpr bool wideIsUtf16 = sizeof(wchar_t) == 2;

constexpr std::uint32_t replacement = 0xFFFD;

bool isHighSurrogate(std::uint32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A unit that is no character (a lone surrogate, a path byte carried by
// widePath) shows as the replacement character: this text is for people.
void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = replacement;
    utf8::append(out, c);
}

void appendWide(std::wstring& out, std::uint32_t c)
{
    if (wideIsUtf16 && c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(c));
    }
}

} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(text[i]);
        if (wideIsUtf16) {
            c &= 0xFFFF;
            if (isHighSurrogate(c) && i + 1 < text.size()
                && isLowSurrogate(static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF)) {
                auto low = static_cast<std::uint32_t>(text[i + 1]) & 0xFFFF;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, c);
    }
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t c = 0;
        const std::size_t length = utf8::decodeAt(text, i, c);
        // A byte that starts no character (a surrogate or a value beyond
        // Unicode included, which in UTF-16 would pair up with its neighbour)
        // stands for itself as the replacement character.
        appendWide(out, length == 0 ? replacement : c);
        i += length == 0 ? 1 : length;
    }
    return out;
}

} // namespace orvendal::platform
