#pragma once
// How a text is placed in its layout rectangle.

namespace orvendal::platform {

enum class StringAlignment { Near, Center, Far };

struct StringFormat {
    StringAlignment alignment = StringAlignment::Near;     // horizontal
    StringAlignment lineAlignment = StringAlignment::Near; // vertical
    bool noWrap = false; // one line per line feed; the text is cut at the rectangle
};

} // namespace orvendal::platform
