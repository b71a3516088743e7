#pragma once
// Turning the executable's embedded resources into drawing objects. Images
// are scaled once, when the window is built; nothing is rescaled later.
// Window thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/gui/bitmap.h"
#include "platform/gui/fonts.h"
#include "window/pictures.h"

namespace orvendal {

// The string resource holding the window title.
inline constexpr std::uint16_t windowTitleId = 103;

// Decodes "PNG" resource `id` and scales it: the aspect ratio wins over the
// second factor (landscape pictures follow xScale, the others yScale).
// A missing or undecodable resource gives a 1 x 1 transparent picture, so the
// window still opens with every other picture in place.
platform::Bitmap loadPngResource(std::uint16_t id, float xScale, float yScale);
inline platform::Bitmap loadPngResource(Picture picture, float xScale, float yScale)
{
    return loadPngResource(resourceId(picture), xScale, yScale);
}

// The size loadPngResource gives a decoded w x h picture.
struct ScaledSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
ScaledSize scaledImageSize(std::uint32_t width, std::uint32_t height, float xScale, float yScale);

// A cached copy of `bitmap` for drawing unscaled; the bitmap is only read.
platform::CachedImage makeCachedImage(const platform::Bitmap& bitmap);

// Adds raw-data resource `id` (a font file) to `collection`. False when the
// resource is missing or holds no usable font.
bool loadFontResource(platform::PrivateFontCollection& collection, std::uint16_t id);
inline bool loadFontResource(platform::PrivateFontCollection& collection, Typeface typeface)
{
    return loadFontResource(collection, resourceId(typeface));
}

// The first family of `collection`. Throws std::logic_error(`missingMessage`)
// when it has none.
platform::FontFamily firstFamily(const platform::PrivateFontCollection& collection, const char* missingMessage);

} // namespace orvendal
