#pragma once
// The back buffer and the drawing kit every paint uses: pens, brushes,
// formats, fonts, cursors and the background picture, all made once.
// Window thread only.

#include <cstdint>

#include "platform/gui/bitmap.h"
#include "platform/gui/cursor.h"
#include "platform/gui/fonts.h"
#include "platform/gui/graphics.h"
#include "platform/gui/string_format.h"

namespace orvendal {

class Canvas {
public:
    // Needs the video system (platform::initVideo) for the cursors.
    // `background` is PNG 152 at the window's scale.
    Canvas(std::int32_t width, std::int32_t height, std::int32_t fontPixels, const platform::FontFamily& regularFamily,
           const platform::FontFamily& boldFamily, const platform::Bitmap& background);

    platform::Bitmap backBuffer;
    platform::Graphics backGraphics; // draws into backBuffer
    platform::Pen dimWhitePen{0x96FFFFFF, 1.0f};
    platform::Pen whitePen{0xFFFFFFFF, 1.0f};
    platform::SolidBrush lightGreyBrush{0xFFE6E6E6};
    platform::SolidBrush dimWhiteBrush{0x96FFFFFF};
    platform::SolidBrush whiteBrush{0xFFFFFFFF};
    platform::SolidBrush shadeBrush{0x4C000000};
    platform::SolidBrush panelBrush{0x7D000000};
    platform::SolidBrush veilBrush{0xE6000000};
    platform::StringFormat centreFormat{platform::StringAlignment::Center, platform::StringAlignment::Center};
    platform::StringFormat leftMiddleFormat{platform::StringAlignment::Near, platform::StringAlignment::Center};
    platform::StringFormat rightMiddleFormat{platform::StringAlignment::Far, platform::StringAlignment::Center};
    platform::Font baseFont;
    platform::Font smallFont;
    platform::Font largeBoldFont;
    platform::SystemCursor arrowCursor{platform::CursorShape::Arrow};
    platform::SystemCursor handCursor{platform::CursorShape::Hand};
    platform::CachedImage backgroundImage; // PNG 152 at the window's scale
};

} // namespace orvendal
