#pragma once
// UTF-8 as the platform layer reads and writes it (internal to the layer).
// Strict on input: an overlong form, an encoded surrogate, a value past
// U+10FFFF or a cut-off sequence is no character, so that no two byte strings
// decode to the same text ('/' hidden in an overlong form included).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvendal::platform::utf8 {

// Length of the valid UTF-8 sequence at `text[i]` with its value in `c`;
// 0 when no character starts there.
inline std::size_t decodeAt(std::string_view text, std::size_t i, std::uint32_t& c)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// Appends `c` (a Unicode scalar value) in UTF-8.
inline void append(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Appends `text` as the body of one log line: line breaks become blanks, so a
// record never splits for readers, and bytes that are no UTF-8 (from a path,
// say) become U+FFFD, so a log stays readable text.
inline void appendLogText(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = decodeAt(text, i, c);
        if (length == 0)
            append(out, 0xFFFD);
        else if (c == '\n' || c == '\r')
            out.push_back(' ');
        else
            out.append(text.substr(i, length));
        i += length == 0 ? 1 : length;
    }
}

} // namespace orvendal::platform::utf8
