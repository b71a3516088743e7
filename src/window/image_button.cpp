/*
 * Turns pointer events into hover, press and click flags and draws the picture that matches them.
 * The three handlers test the point with contains, change flags and invalidate the rectangle, so
 * drawing waits for a later paint. A release leaves clicked set until the code that acts on it
 * clears it. focusRect and focusArea work out the keyboard focus ring, the first fitted to the
 * text, the second generous enough for repainting.
 */
#include "window/image_button.h"

#include "window/canvas.h"
#include "window/resource_loading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orvendal {

ImageButton::ImageButton(const platform::Bitmap& normal, const platform::Bitmap& hover,
                         const platform::Bitmap& pressed, const platform::Bitmap& disabled)
    : ImageButton(makeCachedImage(normal), makeCachedImage(hover), makeCachedImage(pressed), makeCachedImage(disabled))
{
}

ImageButton::ImageButton(platform::CachedImage normal, platform::CachedImage hover, platform::CachedImage pressed,
                         platform::CachedImage disabled)
    : normalImage(std::move(normal)),
      hoverImage(std::move(hover)),
      pressedImage(std::move(pressed)),
      disabledImage(std::move(disabled))
{
}

bool ImageButton::contains(std::int32_t px, std::int32_t py) const
{
    // With x = 100 and a margin of 10, columns 91 to 109 all count as 100. The margin stretches
    // columns only, and a button of zero width or height is still never hit.
    if (std::abs(x - px) < hitMarginLeft)
        px = x;
    return x <= px && px < x + width && y <= py && py < y + height;
}

void ImageButton::onMouseMove(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled)
        return;
    const bool inside = contains(px, py);
    // While pressed, movement inside changes nothing. Leaving clears both flags, so coming back
    // shows hover and not the press.
    if (inside && !hovered && !pressed) {
        hovered = true;
        invalidate(window);
    } else if (!inside && (hovered || pressed)) {
        hovered = false;
        pressed = false;
        invalidate(window);
    }
}

void ImageButton::onMouseDown(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled)
        return;
    if (contains(px, py) && !pressed) {
        pressed = true;
        invalidate(window);
    }
}

void ImageButton::onMouseUp(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled)
        return;
    // A release on the button clicks it wherever the press began.
    if (contains(px, py)) {
        hovered = true;
        pressed = false;
        invalidate(window);
        clicked = true;
    }
}

void ImageButton::draw(platform::Graphics& graphics) const
{
    // Disabled wins over pressed and pressed over hovered, since several flags can be set at once.
    const platform::CachedImage& picture = disabled ? disabledImage
                                           : pressed ? pressedImage
                                           : hovered ? hoverImage
                                                     : normalImage;
    if (picture)
        graphics.drawCachedBitmap(*picture, x, y);
}

void ImageButton::paint(platform::Graphics& graphics, const Canvas& canvas) const
{
    if (!label.empty())
        graphics.drawString(label, canvas.baseFont, canvas.dimWhiteBrush, labelBox, labelFormat);
    draw(graphics);
}

platform::RectF ImageButton::focusRect(platform::Graphics& graphics, const Canvas& canvas) const
{
    float left = static_cast<float>(x);
    float right = static_cast<float>(x + width);
    if (!label.empty()) {
        // The text keeps a sixth of the font size from the box's sides.
        const float inset = canvas.baseFont.pixels() / 6.0f;
        // Text longer than the box counts only as wide as the box's inside. Example: with a 24
        // pixel font the inset is 4, and a 100 pixel text set Far in a box from 0 to 200 starts at
        // 96, so its part of the ring spans 92 to 200.
        const float text = std::min(graphics.measureString(label, canvas.baseFont).width, labelBox.width - 2 * inset);
        float textLeft = labelBox.x + inset;
        if (labelFormat.alignment == platform::StringAlignment::Far)
            textLeft = labelBox.x + labelBox.width - inset - text;
        else if (labelFormat.alignment == platform::StringAlignment::Center)
            textLeft = labelBox.x + (labelBox.width - text) / 2;
        left = std::min(left, textLeft - inset);
        right = std::max(right, textLeft + text + inset);
    }
    return {std::floor(left), static_cast<float>(y), std::ceil(right) - std::floor(left),
            static_cast<float>(height - 1)};
}

platform::Rect ImageButton::focusArea() const
{
    // Needs no text measurement, so setFocus can call it without a Graphics. The extra pixel
    // covers the ring's right edge at x + width, just past the picture.
    platform::Rect area = rect();
    if (!label.empty()) {
        area.left = std::min(area.left, static_cast<std::int32_t>(std::floor(labelBox.x)));
        area.top = std::min(area.top, static_cast<std::int32_t>(std::floor(labelBox.y)));
        area.right = std::max(area.right, static_cast<std::int32_t>(std::ceil(labelBox.x + labelBox.width)));
        area.bottom = std::max(area.bottom, static_cast<std::int32_t>(std::ceil(labelBox.y + labelBox.height)));
    }
    return {area.left - 1, area.top - 1, area.right + 1, area.bottom + 1};
}

void ImageButton::invalidate(platform::Invalidator& window) const
{
    window.invalidate(rect(), false);
}

} // namespace orvendal
