// Scripts the embedded typefaces lack (Cyrillic, CJK) are drawn with the
// system's fonts instead of empty boxes; text they have keeps to them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "window/resource_loading.h"
#include "window_fixture.h"

#ifdef _WIN32
#include <windows.h>
#include <objidl.h>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>
#endif

namespace orvendal {
namespace {

using platform::Bitmap;
using platform::Font;
using platform::FontFamily;
using platform::FontStyle;
using platform::Graphics;
using platform::PrivateFontCollection;

// Where `text` leaves ink: the rows of a box around it, cropped to the ink.
struct Ink {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<bool> mask;
    bool at(std::int32_t x, std::int32_t y) const { return mask[static_cast<std::size_t>(y * width + x)]; }
};

// The ink of a 400 x 120 picture whose pixel alphas `alpha` gives.
template <typename Alpha>
Ink inkIn(Alpha alpha)
{
    std::int32_t left = 400, top = 120, right = -1, bottom = -1;
    for (std::int32_t y = 0; y < 120; ++y)
        for (std::int32_t x = 0; x < 400; ++x)
            if (alpha(x, y) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Ink ink;
    if (right < 0)
        return ink;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (std::int32_t y = top; y <= bottom; ++y)
        for (std::int32_t x = left; x <= right; ++x)
            ink.mask.push_back(alpha(x, y) > 128);
    return ink;
}

// `text` as the launcher draws it in `font`.
Ink inkOf(std::wstring_view text, const Font& font)
{
    Bitmap bitmap(400, 120);
    {
        Graphics graphics(bitmap);
        graphics.drawString(text, font, platform::SolidBrush{0xFFFFFFFF}, platform::RectF{0, 0, 400, 120},
                            platform::StringFormat{});
    }
    return inkIn([&](std::int32_t x, std::int32_t y) { return bitmap.pixel(x, y) >> 24; });
}

// `text` drawn in the system's font `family` alone, at 48 pixels: what the
// launcher's fallback must look like. Empty when the system lacks the family.
Ink systemInkOf(std::wstring_view text, const std::wstring& family)
{
#ifdef _WIN32
    Gdiplus::FontFamily system(family.c_str());
    if (!system.IsAvailable())
        return {};
    Gdiplus::Bitmap bitmap(400, 120, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&bitmap);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        Gdiplus::Font font(&system, 48, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
        Gdiplus::StringFormat format;
        graphics.DrawString(std::wstring(text).c_str(), static_cast<INT>(text.size()), &font,
                            Gdiplus::RectF(0, 0, 400, 120), &format, &white);
    }
    return inkIn([&](std::int32_t x, std::int32_t y) {
        Gdiplus::Color c;
        bitmap.GetPixel(x, y, &c);
        return static_cast<std::uint32_t>(c.GetA());
    });
#else
    // The family's file as fontconfig finds it, in a collection of its own.
    static std::vector<PrivateFontCollection> collections;
    PrivateFontCollection& collection = collections.emplace_back();
    const std::string name = platform::toUtf8(family);
    std::string file;
    if (name == "WenQuanYi Micro Hei")
        file = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    else if (name == "DejaVu Sans")
        file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!collection.addMemoryFont(bytes))
        return {};
    for (const FontFamily& f : collection.families())
        if (f.name() == name)
            return inkOf(text, Font(f, 48, FontStyle::Regular));
    return {};
#endif
}

// Share of the pixels on which the two agree, when both have the same size
// (within a pixel); 0 otherwise.
double agreement(const Ink& a, const Ink& b)
{
    if (a.mask.empty() || std::abs(a.width - b.width) > 1 || std::abs(a.height - b.height) > 1)
        return 0;
    const std::int32_t w = std::min(a.width, b.width);
    const std::int32_t h = std::min(a.height, b.height);
    std::int32_t same = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            same += a.at(x, y) == b.at(x, y);
    return static_cast<double>(same) / (w * h);
}

TEST(FallbackFonts, CharactersTheEmbeddedFontLacksComeFromASystemFontThatHasThem)
{
    test::useOffscreenVideo();
    platform::initVideo();
    PrivateFontCollection embedded;
    ASSERT_TRUE(loadFontResource(embedded, 144));
    const Font titillium(firstFamily(embedded, "No font!"), 48, FontStyle::Regular);

    // The only CJK font of the test machines (fonts-wqy-microhei).
    for (const wchar_t* text : {L"東京", L"소식", L"ニュース"}) {
        const Ink drawn = inkOf(text, titillium);
        ASSERT_FALSE(drawn.mask.empty()) << "nothing drawn";
        const Ink wqy = systemInkOf(text, L"WenQuanYi Micro Hei");
        ASSERT_FALSE(wqy.mask.empty()) << "fonts-wqy-microhei is not installed";
        EXPECT_GT(agreement(drawn, wqy), 0.97) << "not drawn with the system's CJK font";
    }

    // Cyrillic from the system's sans-serif face (fonts-dejavu-core).
    const Ink news = inkOf(L"Новости", titillium);
    ASSERT_FALSE(news.mask.empty()) << "no Cyrillic drawn";
    const Ink dejaVu = systemInkOf(L"Новости", L"DejaVu Sans");
    ASSERT_FALSE(dejaVu.mask.empty()) << "fonts-dejavu-core is not installed";
    EXPECT_GT(agreement(news, dejaVu), 0.97) << "not drawn with the system's font";
}

TEST(FallbackFonts, TextTheEmbeddedFontHasKeepsToIt)
{
    test::useOffscreenVideo();
    platform::initVideo();
    PrivateFontCollection embedded;
    ASSERT_TRUE(loadFontResource(embedded, 144));
    const Font titillium(firstFamily(embedded, "No font!"), 48, FontStyle::Regular);
    // Latin with accents and the ellipsis: all Titillium's own.
    const wchar_t* text = L"Fête…";
    EXPECT_LT(agreement(inkOf(text, titillium), systemInkOf(text, L"WenQuanYi Micro Hei")), 0.9);
}

#ifndef _WIN32
// Emoji come from the system's colour emoji font (fonts-noto-color-emoji),
// in its colours rather than the brush's: a white brush draws a yellow face,
// not a white outline, an empty box or nothing. A joined sequence (the
// rainbow flag) is one coloured picture too.
TEST(FallbackFonts, EmojiAreDrawnInColour)
{
    test::useOffscreenVideo();
    platform::initVideo();
    PrivateFontCollection embedded;
    ASSERT_TRUE(loadFontResource(embedded, 144));
    const Font titillium(firstFamily(embedded, "No font!"), 48, FontStyle::Regular);
    for (const wchar_t* text : {L"\U0001F600", L"News \U0001F389", L"\U0001F3F3\uFE0F\u200D\U0001F308"}) {
        Bitmap bitmap(400, 120);
        {
            Graphics graphics(bitmap);
            graphics.drawString(text, titillium, platform::SolidBrush{0xFFFFFFFF}, platform::RectF{0, 0, 400, 120},
                                platform::StringFormat{});
        }
        std::int32_t coloured = 0;
        for (std::int32_t y = 0; y < 120; ++y)
            for (std::int32_t x = 0; x < 400; ++x) {
                const platform::Argb p = bitmap.pixel(x, y);
                const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if ((p >> 24) > 200 && std::max({r, g, b}) - std::min({r, g, b}) > 100)
                    ++coloured;
            }
        EXPECT_GT(coloured, 200) << platform::toUtf8(text) << ": not drawn in colour (is fonts-noto-color-emoji installed?)";
    }
}
#endif

} // namespace
} // namespace orvendal
