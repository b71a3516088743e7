/*
 * Builds the drawing kit in one step: the back buffer at window size, the graphics on top of it,
 * three fonts derived from one pixel size, and the cached background.
 */
#include "window/canvas.h"

#include "window/resource_loading.h"

namespace orvendal {

// backBuffer must stay declared before backGraphics, which is constructed on it.
Canvas::Canvas(std::int32_t width, std::int32_t height, std::int32_t fontPixels,
               const platform::FontFamily& regularFamily, const platform::FontFamily& boldFamily,
               const platform::Bitmap& background)
    : backBuffer(width, height),
      backGraphics(backBuffer),
      baseFont(regularFamily, static_cast<float>(fontPixels), platform::FontStyle::Regular),
      smallFont(regularFamily, static_cast<float>(fontPixels) * 0.8f, platform::FontStyle::Regular),
      largeBoldFont(boldFamily, static_cast<float>(fontPixels) * 2.5f, platform::FontStyle::Bold),
      backgroundImage(makeCachedImage(background))
{
}

} // namespace orvendal
