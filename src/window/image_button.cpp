#include "window/image_button.h"

#include "window/resource_loading.h"

#include <cstdlib>

namespace orvendal {

ImageButton::ImageButton(const platform::Bitmap& normal, const platform::Bitmap& hover,
                         const platform::Bitmap& pressed, const platform::Bitmap& disabled)
    : normalImage(makeCachedImage(normal)),
      hoverImage(makeCachedImage(hover)),
      pressedImage(makeCachedImage(pressed)),
      disabledImage(makeCachedImage(disabled))
{
}

bool ImageButton::contains(std::int32_t px, std::int32_t py) const
{
    if (std::abs(x - px) < hitMarginLeft)
        px = x;
    return x <= px && px < x + width && y <= py && py < y + height;
}

void ImageButton::onMouseMove(platform::Invalidator& window, std::int32_t px, std::int32_t py)
{
    if (disabled)
        return;
    const bool inside = contains(px, py);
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
    const platform::CachedImage& picture = disabled ? disabledImage
                                           : pressed ? pressedImage
                                           : hovered ? hoverImage
                                                     : normalImage;
    if (picture)
        graphics.drawCachedBitmap(*picture, x, y);
}

void ImageButton::invalidate(platform::Invalidator& window) const
{
    window.invalidate(rect(), false);
}

} // namespace orvendal
