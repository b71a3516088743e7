/*
 * Asks pango where a wide text may be cut and returns one entry per position, with both ends set
 * by hand and a simple blank rule for texts whose UTF-8 form has another number of code points.
 */
#include "platform/gui/text_boundaries.h"

#include "platform/text_encoding.h"

#include <pango/pango.h>

namespace orvendal::platform {

std::vector<TextBoundary> textBoundaries(std::wstring_view text)
{
    std::vector<TextBoundary> boundaries(text.size() + 1);
    boundaries.front().grapheme = true;
    boundaries.back() = {true, true};
    if (text.empty())
        return boundaries;
    // Wide characters are code points here, and pango's attributes come one
    // per code point of the UTF-8 text.
    const std::string utf8 = toUtf8(text);
    const auto length = static_cast<int>(utf8.size());
    if (g_utf8_strlen(utf8.data(), length) != static_cast<glong>(text.size())) {
        // In "a  b", with two blanks, only position 3, just before the b, allows a break; position
        // 2 lies between the blanks.
        for (std::size_t i = 1; i < text.size(); ++i)
            boundaries[i] = {text[i - 1] == L' ' && text[i] != L' ', true};
        return boundaries;
    }
    // Pango fills one attribute more than there are characters, for the position after the last.
    std::vector<PangoLogAttr> attributes(text.size() + 1);
    pango_get_log_attrs(utf8.data(), length, -1, pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    for (std::size_t i = 1; i < text.size(); ++i) {
        const bool grapheme = attributes[i].is_cursor_position != 0;
        // A break inside a cluster is dropped, so a line never splits one.
        boundaries[i] = {grapheme && attributes[i].is_line_break != 0, grapheme};
    }
    return boundaries;
}

} // namespace orvendal::platform
