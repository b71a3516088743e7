#pragma once
#include <cstddef>
#include <string>

namespace orvendal {

// Bytes as lower-case hexadecimal, two digits a byte, high nibble first.
inline std::string lowerHex(const unsigned char* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

} // namespace orvendal
