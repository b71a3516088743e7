#pragma once
// A rectangle with four state pictures. Pointer events only change its flags
// and invalidate its rectangle; drawing happens in paint. Window thread only.

#include <cstdint>
#include <string>

#include "platform/gui/bitmap.h"
#include "platform/gui/geometry.h"
#include "platform/gui/graphics.h"
#include "platform/gui/invalidator.h"
#include "platform/gui/string_format.h"

namespace orvendal {

class Canvas;

class ImageButton {
public:
    // An empty button: zero rectangle, no pictures (draws nothing).
    ImageButton() = default;
    virtual ~ImageButton() = default;
    ImageButton(const ImageButton&) = default;
    ImageButton& operator=(const ImageButton&) = default;
    // Makes a cached image of each picture; the rectangle starts at zero.
    ImageButton(const platform::Bitmap& normal, const platform::Bitmap& hover, const platform::Bitmap& pressed,
                const platform::Bitmap& disabled);
    // Shares cached images made before (several buttons may show one picture).
    ImageButton(platform::CachedImage normal, platform::CachedImage hover, platform::CachedImage pressed,
                platform::CachedImage disabled);

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Hit width around the left edge, for a label drawn right-aligned
    // against it: a point (inside the rows) fewer than this many pixels from
    // x counts as at x, on either side. So the margin reaches M - 1 pixels
    // left of the button, and a margin wider than the button also reaches
    // M - 1 pixels right of x, beyond the picture.
    std::int32_t hitMarginLeft = 0;
    bool hovered = false;
    bool pressed = false;
    bool clicked = false; // set by a release on the button; cleared by its consumer
    bool disabled = false; // ignores pointer events, shows disabledImage
    platform::CachedImage normalImage;
    platform::CachedImage hoverImage;
    platform::CachedImage pressedImage;
    platform::CachedImage disabledImage;
    // Text beside the picture, in the canvas's base font and dim white, in
    // `labelBox` as `labelFormat` places it; none when empty.
    std::wstring label;
    platform::RectF labelBox;
    platform::StringFormat labelFormat;

    // Hit test in window pixels, hit margin included.
    bool contains(std::int32_t px, std::int32_t py) const;

    // Pointer events in window pixels. (-1, -1) as a move resets hover and
    // press when the pointer has left the window. All three do nothing while
    // disabled.
    void onMouseMove(platform::Invalidator& window, std::int32_t px, std::int32_t py);
    void onMouseDown(platform::Invalidator& window, std::int32_t px, std::int32_t py);
    void onMouseUp(platform::Invalidator& window, std::int32_t px, std::int32_t py);

    // The picture of the current state, unscaled at (x, y).
    void draw(platform::Graphics& graphics) const;
    // The picture and the label.
    virtual void paint(platform::Graphics& graphics, const Canvas& canvas) const;
    // Where the keyboard focus ring goes: around the picture and the label's
    // text (measured with the canvas's base font).
    platform::RectF focusRect(platform::Graphics& graphics, const Canvas& canvas) const;
    // Everything focusRect can cover, whatever the label's length: the
    // picture's and the label box's rectangles together, one pixel wider.
    platform::Rect focusArea() const;
    // Marks (x, y, x + width, y + height) for repaint, without erasing.
    void invalidate(platform::Invalidator& window) const;

    platform::Rect rect() const { return {x, y, x + width, y + height}; }
};

} // namespace orvendal
