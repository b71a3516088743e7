/*
 * Loads pictures and fonts from the module's resources by id. Pictures are decoded and scaled
 * once, then can be turned into cached images that several widgets share. A missing picture is
 * logged and replaced, while a missing font surfaces as an exception from firstFamily, which has
 * to run after loadFontResource.
 */
#include "window/resource_loading.h"

#include "platform/gui/graphics.h"
#include "platform/gui/module_resources.h"
#include "platform/log.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace orvendal {

ScaledSize scaledImageSize(std::uint32_t width, std::uint32_t height, float xScale, float yScale)
{
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    const auto scaledWidth = static_cast<std::int32_t>(static_cast<float>(width) * xScale);
    const auto scaledHeight = static_cast<std::int32_t>(static_cast<float>(height) * yScale);
    if (width > height)
        return {scaledWidth, static_cast<std::int32_t>(scaledWidth / ratio)};
    return {static_cast<std::int32_t>(scaledHeight * ratio), scaledHeight};
}

platform::Bitmap loadPngResource(std::uint16_t id, float xScale, float yScale)
{
    std::optional<platform::Bitmap> decoded =
        platform::Bitmap::decodePng(platform::findResource(platform::ResourceType::Png, id));
    if (!decoded) {
        platform::logLine("Picture " + std::to_string(id) + " is missing or unreadable; drawn as nothing");
        // Callers get a valid bitmap either way and need no check of their own.
        return platform::Bitmap(1, 1);
    }
    const ScaledSize size = scaledImageSize(static_cast<std::uint32_t>(decoded->width()),
                                            static_cast<std::uint32_t>(decoded->height()), xScale, yScale);
    platform::Bitmap scaled(size.width, size.height);
    platform::Graphics graphics(scaled);
    graphics.drawImage(*decoded, {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)});
    return scaled;
}

platform::CachedImage makeCachedImage(const platform::Bitmap& bitmap)
{
    return std::make_shared<const platform::CachedBitmap>(bitmap);
}

bool loadFontResource(platform::PrivateFontCollection& collection, std::uint16_t id)
{
    return collection.addMemoryFont(platform::findResource(platform::ResourceType::RawData, id));
}

platform::FontFamily firstFamily(const platform::PrivateFontCollection& collection, const char* missingMessage)
{
    std::vector<platform::FontFamily> families = collection.families();
    // front() on an empty vector is undefined, so this check has to come first.
    if (families.empty())
        throw std::logic_error(missingMessage);
    return families.front();
}

} // namespace orvendal
