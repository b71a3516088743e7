// The embedded pictures and typefaces, and how pictures are scaled.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/gui/module_resources.h"
#include "window/resource_loading.h"

namespace orvendal {
namespace {

// Pins down how embedded pictures and fonts reach the window: the size arithmetic first, then real
// resources loaded through it. scaleAt() gives the factor of a window height against 1080, so 540
// makes 0.5. ImageScaling holds scaledImageSize() to sizes worked out by hand, and the loading
// test then takes its expected sizes from that function. The remaining tests turn to content and
// to absent or damaged data: pictures end as an empty bitmap or none, fonts as a false result and,
// when a family is asked for, an exception.
constexpr float scaleAt(std::int32_t windowHeight)
{
    return static_cast<float>(windowHeight / 1080.0);
}

TEST(ImageScaling, AspectRatioWinsOverTheSecondFactor)
{
    struct Case {
        std::uint32_t width, height;
        std::int32_t windowHeight;
        std::int32_t scaledWidth, scaledHeight;
    };
    // The longer side is scaled and cut to a whole number, then the other follows from the ratio
    // and is cut again. For 1920 x 1280 at 480: int(1920 * 0.4444) = 853, then int(853 / 1.5) =
    // 568.
    const Case cases[] = {
        {60, 60, 1080, 60, 60},       // icons at scale 1
        {448, 254, 1080, 448, 254},   // Play at scale 1
        {60, 60, 480, 26, 26},        // int(60 * 0.4444) = 26, height-driven (square)
        {448, 254, 480, 199, 112},    // width-driven: 199, then int(199 / (448 / 254)) = 112
        {1920, 1280, 540, 960, 640},  // the background at half size
        {1920, 1280, 480, 853, 568},
        {112, 112, 540, 56, 56},      // the progress marker
        {680, 208, 540, 340, 104},    // news panel
        {680, 208, 480, 302, 92},
        {30, 60, 540, 15, 30},        // portrait: height-driven
    };
    for (const Case& c : cases) {
        const float s = scaleAt(c.windowHeight);
        const ScaledSize size = scaledImageSize(c.width, c.height, s, s);
        EXPECT_EQ(size.width, c.scaledWidth) << c.width << "x" << c.height << " at " << c.windowHeight;
        EXPECT_EQ(size.height, c.scaledHeight) << c.width << "x" << c.height << " at " << c.windowHeight;
    }
    // The ratio, not the second factor, decides the other side.
    const ScaledSize landscape = scaledImageSize(448, 254, 0.5f, 3.0f);
    // 448 * 0.5 = 224, then 224 / (448 / 254) = 127. The factor 3 would have made the height 762.
    EXPECT_EQ(landscape.width, 224);
    EXPECT_EQ(landscape.height, 127);
    // A square counts as height-driven, so here the second factor is the one used: 60 * 0.5 = 30,
    // where the first would give 180.
    const ScaledSize square = scaledImageSize(60, 60, 3.0f, 0.5f);
    EXPECT_EQ(square.width, 30);
    EXPECT_EQ(square.height, 30);
}

TEST(EmbeddedPictures, EveryPictureOfTheWindowLoadsAtItsScaledSize)
{
    struct Case {
        std::uint16_t id;
        std::int32_t width, height; // at scale 1
    };
    std::vector<Case> cases{{152, 1920, 1280}, {167, 112, 112}, {187, 680, 208}, {188, 680, 208}};
    for (std::uint16_t id : {156, 157, 158, 159, 160, 161, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183,
                             184, 185, 186})
        cases.push_back({id, 60, 60});
    for (std::uint16_t id : {168, 169, 170, 171})
        cases.push_back({id, 448, 254});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Asked separately because the loader answers a missing id with a one-pixel bitmap; this
        // tells an absent picture from a wrongly scaled one.
        EXPECT_FALSE(platform::findResource(platform::ResourceType::Png, c.id).empty());
        for (std::int32_t windowHeight : {480, 540, 1080}) {
            const float s = scaleAt(windowHeight);
            const ScaledSize expected =
                scaledImageSize(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), s, s);
            const platform::Bitmap bitmap = loadPngResource(c.id, s, s);
            EXPECT_EQ(bitmap.width(), expected.width) << "at " << windowHeight;
            EXPECT_EQ(bitmap.height(), expected.height) << "at " << windowHeight;
        }
    }
}

TEST(EmbeddedPictures, ScalingKeepsTheContent)
{
    // The icons are white or grey on a transparent background: a scaled icon
    // keeps transparent corners and some opaque ink.
    const platform::Bitmap icon = loadPngResource(156, scaleAt(480), scaleAt(480));
    EXPECT_EQ(icon.pixel(0, 0) >> 24, 0u);
    bool ink = false;
    for (std::int32_t y = 0; y < icon.height(); ++y)
        for (std::int32_t x = 0; x < icon.width(); ++x)
            ink = ink || (icon.pixel(x, y) >> 24) > 128;
    EXPECT_TRUE(ink);
    // The background is opaque everywhere.
    const platform::Bitmap background = loadPngResource(152, 0.5f, 0.5f);
    // The four corners and the centre of 960 x 640. Scaling that mixed in transparent pixels from
    // beyond the edge would lower the alpha at the corners.
    for (auto [x, y] : {std::pair{0, 0}, {959, 0}, {0, 639}, {959, 639}, {480, 320}})
        EXPECT_EQ(background.pixel(x, y) >> 24, 255u) << x << "," << y;
}

TEST(EmbeddedPictures, MissingPictureIsAnEmptyOnePixelBitmap)
{
    EXPECT_TRUE(platform::findResource(platform::ResourceType::Png, 999).empty());
    EXPECT_TRUE(platform::findResource(platform::ResourceType::Png, 144).empty()); // a font id, not a picture
    const platform::Bitmap missing = loadPngResource(999, 1.0f, 1.0f);
    EXPECT_EQ(missing.width(), 1);
    EXPECT_EQ(missing.height(), 1);
    EXPECT_EQ(missing.pixel(0, 0), 0u);
}

TEST(EmbeddedPictures, UndecodableBytesAreRefused)
{
    const unsigned char garbage[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'};
    EXPECT_FALSE(platform::Bitmap::decodePng(garbage).has_value());
    EXPECT_FALSE(platform::Bitmap::decodePng({}).has_value());
    // A real picture cut short.
    const auto png = platform::findResource(platform::ResourceType::Png, 156);
    // Half a file must give no bitmap at all, not one with its lower rows empty.
    EXPECT_FALSE(platform::Bitmap::decodePng(png.first(png.size() / 2)).has_value());
}

TEST(EmbeddedFonts, EachCollectionHoldsOneTitilliumFamily)
{
    for (std::uint16_t id : {144, 165}) {
        platform::PrivateFontCollection collection;
        // ASSERT here and on the count below, because families[0] may be read only when a family
        // is there.
        ASSERT_TRUE(loadFontResource(collection, id)) << id;
        const auto families = collection.families();
        ASSERT_EQ(families.size(), 1u) << id;
        EXPECT_EQ(families[0].name(), "Titillium Web") << id;
    }
}

TEST(EmbeddedFonts, MissingOrBrokenFontLeavesTheCollectionEmpty)
{
    platform::PrivateFontCollection missing;
    EXPECT_FALSE(loadFontResource(missing, 999));
    EXPECT_FALSE(loadFontResource(missing, 152)); // a picture id, not a font
    EXPECT_TRUE(missing.families().empty());

    const std::string notAFont(4096, 'x');
    platform::PrivateFontCollection broken;
    // The span needs unsigned bytes while std::string holds char, hence the cast. It does not own
    // them, so notAFont has to outlive the call.
    EXPECT_FALSE(broken.addMemoryFont(std::span(reinterpret_cast<const unsigned char*>(notAFont.data()), notAFont.size())));
    EXPECT_TRUE(broken.families().empty());

    // The collection is still empty after the two refused ids, so firstFamily() has to throw, with
    // the caller's text passed through unchanged.
    for (const char* message : {"No font!", "No bold font!"}) {
        try {
            firstFamily(missing, message);
            ADD_FAILURE() << "no exception for " << message;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

} // namespace
} // namespace orvendal
