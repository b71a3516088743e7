// Texts keep to their boxes at every window size, from the smallest window
// (853 x 480) to that of a 4K screen (1920 x 1080): news headlines and
// subtitles to their lines, the status text to its box, a long file path in
// the progress row shortened in its middle. Frames are painted by a real
// window and compared pixel by pixel; each is saved to be looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/text_fitting.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

// Finds out where a text was drawn by painting two frames that differ in that text alone and
// taking the rectangle around the changed pixels. frameOf() copies the back buffer, which the next
// paint() overwrites, changedBetween() compares two such copies, and the tests hold the edges
// against the panel or bar. Because the surroundings are the same in both frames, they cancel out
// and no colours need to be known. The fixture runs at window heights 480, 540 and 1080 and clears
// the status text and bars first.
const std::wstring longHeadline = L"Season of Embers and the Volcanic Isles";
const std::wstring longUpper = L"A new raid on the volcanic isles, twelve quests across the ashen plains, a reworked "
                               L"crafting system and more than forty fixes to mounts, maps and the market.";
const std::wstring longLower = L"Read the complete patch notes on our website before you play";

// Where two frames differ: the smallest rectangle around every differing pixel.
struct Changed {
    // Starts inside out, so the first differing pixel sets all four edges; right stays at -1 when
    // nothing differs. The edges are inclusive: one pixel at (5, 7) gives left = right = 5, hence
    // the strict comparisons with the boxes' right and bottom edges below.
    std::int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool any() const { return right >= 0; }
};

// A frame's pixels, row by row.
struct Frame {
    std::int32_t width = 0;
    std::vector<platform::Argb> pixels;
    platform::Argb at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Frame frameOf(const platform::Bitmap& bitmap)
{
    Frame frame{bitmap.width(), {}};
    for (std::int32_t y = 0; y < bitmap.height(); ++y)
        for (std::int32_t x = 0; x < bitmap.width(); ++x)
            frame.pixels.push_back(bitmap.pixel(x, y));
    return frame;
}

// Both frames must have the same size. An index splits into column and row by the width: 1710 at
// width 853 is x 4, y 2.
Changed changedBetween(const Frame& a, const Frame& b)
{
    Changed changed;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) {
            const auto x = static_cast<std::int32_t>(i % static_cast<std::size_t>(a.width));
            const auto y = static_cast<std::int32_t>(i / static_cast<std::size_t>(a.width));
            changed.left = std::min(changed.left, x);
            changed.top = std::min(changed.top, y);
            changed.right = std::max(changed.right, x);
            changed.bottom = std::max(changed.bottom, y);
        }
    return changed;
}

class TextBoxes : public testing::TestWithParam<std::int32_t> {
protected:
    TextBoxes() : w(test::screenForWindowHeight(GetParam()))
    {
        // Nothing but the background and the buttons around the texts.
        w->showStatus(L"");
    }

    // The frame with the first news panel showing these texts (a blank for
    // a text not to draw: a news line is never empty).
    Frame frameWithNews(const std::wstring& large, const std::wstring& upper, const std::wstring& lower)
    {
        auto line = [](const std::wstring& text) { return (text.empty() ? L" " : text) + L"\n"; };
        w->showNews(line(large) + line(upper) + line(lower) + L"https://example.invalid/\n");
        w->paint();
        return frameOf(w->frame());
    }

    void save(const std::string& name)
    {
        const auto path = test::screenshotDirectory() / (name + "_" + std::to_string(GetParam()) + ".png");
        EXPECT_TRUE(w->frame().savePng(path.string())) << path;
    }

    TestWindow w;
};

TEST_P(TextBoxes, NewsHeadlinesAndSubtitlesKeepToTheirLines)
{
    const NewsPanel& panel = w->newsPanel(0);
    const auto k = static_cast<std::int32_t>(0.465 * panel.width());
    platform::Bitmap scratch(1, 1);
    platform::Graphics measuring(scratch);
    const float lowerLine = measuring.measureString(longLower, w->canvas().smallFont).height;
    const std::int32_t lowerTop = panel.y() + panel.height() - static_cast<std::int32_t>(lowerLine) - 1;

    const Frame empty = frameWithNews(L"", L"", L"");
    const Changed headline = changedBetween(empty, frameWithNews(longHeadline, L"", L""));
    ASSERT_TRUE(headline.any());
    EXPECT_LT(headline.right, panel.x() + k) << "the headline reaches into the subtitles' column";
    EXPECT_GE(headline.top, panel.y());
    EXPECT_LT(headline.bottom, panel.y() + panel.height());
    EXPECT_LT(headline.bottom - headline.top, panel.height() * 2 / 3) << "the headline takes more than one line";

    const Changed upper = changedBetween(empty, frameWithNews(L"", longUpper, L""));
    ASSERT_TRUE(upper.any());
    EXPECT_GE(upper.left, panel.x() + k);
    EXPECT_LT(upper.right, panel.x() + panel.width());
    EXPECT_GE(upper.top, panel.y());
    EXPECT_LE(upper.bottom, lowerTop) << "the upper text runs into the lower text's line";

    const Changed lower = changedBetween(empty, frameWithNews(L"", L"", longLower));
    ASSERT_TRUE(lower.any());
    EXPECT_GE(lower.left, panel.x() + k);
    EXPECT_GT(lower.top, lowerTop - static_cast<std::int32_t>(lowerLine) / 2) << "the lower text takes more than its line";
    EXPECT_LT(lower.bottom, panel.y() + panel.height());

    frameWithNews(longHeadline, longUpper, longLower);
    save("news_long_texts");
}

// An upper text in another script is drawn in a fallback font; its lines
// must be measured in the font they are drawn in, or a line measured
// narrower than it draws no longer fits its box (and the drawing library
// wraps or drops what follows it). Each text takes more than one line, and
// its first line holds only characters the embedded font has.
TEST_P(TextBoxes, NewsInOtherScriptsKeepsAllItsLines)
{
    const struct {
        const char* script;
        std::wstring upper;
    } cases[] = {
        {"Japanese", L"Patch 1.8.2 brings faster loading and a fix for the mount in Vael. "
                     L"\u65B0\u3057\u3044\u30EC\u30A4\u30C9\u3068\u5341\u4E8C\u306E\u30AF\u30A8\u30B9\u30C8"
                     L"\u3001\u6539\u826F\u3055\u308C\u305F\u30AF\u30E9\u30D5\u30C8\u3002"},
        {"Chinese", L"Patch 1.8.2 brings faster loading and a fix for the mount in Vael. "
                    L"\u5168\u65B0\u7684\u56E2\u961F\u526F\u672C\u548C\u5341\u4E8C\u4E2A\u4EFB\u52A1"
                    L"\uFF0C\u6539\u8FDB\u7684\u5236\u4F5C\u7CFB\u7EDF\u3002"},
        {"Arabic", L"Patch 1.8.2 brings faster loading and a fix for the mount in Vael. "
                   L"\u063A\u0627\u0631\u0629 \u062C\u062F\u064A\u062F\u0629 \u0639\u0644\u0649 "
                   L"\u0627\u0644\u062C\u0632\u0631 \u0627\u0644\u0628\u0631\u0643\u0627\u0646\u064A\u0629"},
    };
    const NewsPanel& panel = w->newsPanel(0);
    const auto k = static_cast<std::int32_t>(0.465 * panel.width());
    platform::Bitmap scratch(1, 1);
    platform::Graphics measuring(scratch);
    const float line = measuring.measureString(L"Patch", w->canvas().smallFont).height;
    const Frame empty = frameWithNews(L"", L"", L"");
    for (const auto& c : cases) {
        const Changed upper = changedBetween(empty, frameWithNews(L"", c.upper, L""));
        save(std::string("news_") + c.script);
        ASSERT_TRUE(upper.any()) << c.script;
        EXPECT_GE(upper.left, panel.x() + k) << c.script;
        EXPECT_LT(upper.right, panel.x() + panel.width()) << c.script;
        EXPECT_GT(upper.bottom - upper.top, 1.5 * line) << c.script << ": only the first line is drawn";
        EXPECT_LT(upper.bottom, panel.y() + panel.height()) << c.script;
    }
}

TEST_P(TextBoxes, StatusTextKeepsToItsBox)
{
    w->showStatus(L" ");
    w->paint();
    const Frame boxOnly = frameOf(w->frame());
    w->showStatus(L"The game was not updated and might not work properly:\nSome files had local issues. They "
                    L"might be in use or you don't have access to them. Close the game and every program that "
                    L"uses its files, then try again; if that does not help, repair the installation.");
    w->paint();
    save("status_long_text");
    const Changed text = changedBetween(boxOnly, frameOf(w->frame()));
    ASSERT_TRUE(text.any());
    EXPECT_GE(text.left, w->layout().fileBar.left);
    EXPECT_LT(text.right, w->layout().fileBar.right);
    EXPECT_GE(text.top, w->layout().barsRect.top);
    EXPECT_LT(text.bottom, w->layout().barsRect.bottom);
}

TEST_P(TextBoxes, LongFilePathLosesItsMiddleAndKeepsTheFileName)
{
    const std::wstring path = L"data\\textures\\landscapes\\northern_highlands\\terrain_highlands_03.pak";
    w->showProgress(ProgressRows::Both, L"");
    w->setFileBar({L"Updating: " + path + L" (12.48 MB/s)", 10, path.size()}, 3, 10);
    w->paint();
    save("progress_long_path");

    const ProgressBar& bar = w->fileBar();
    platform::Bitmap scratch(1, 1);
    platform::Graphics g(scratch);
    const std::wstring shown = bar.shownLabel(g, w->canvas().baseFont, L"30%");
    EXPECT_TRUE(shown.starts_with(L"Updating: data\\")) << "the path's start is kept where it fits";
    EXPECT_TRUE(shown.ends_with(L"\u2026\\terrain_highlands_03.pak (12.48 MB/s)"));
    const float room = static_cast<float>(bar.rect().width()) * 0.96f - g.measureString(L"30%", w->canvas().baseFont).width;
    EXPECT_LE(g.measureString(shown, w->canvas().baseFont).width, room);
}

INSTANTIATE_TEST_SUITE_P(WindowHeights, TextBoxes, testing::Values(480, 540, 1080));

// About and the report separate their paragraphs by empty lines: each takes
// a line's height, in the formats both are drawn with, whatever the line ends.
TEST(TextDrawing, EmptyLinesBetweenParagraphsKeepTheirHeight)
{
    TestWindow w(test::screenForWindowHeight(540));
    const platform::Font& font = w->canvas().smallFont;
    const float line = [&] {
        platform::Bitmap scratch(1, 1);
        platform::Graphics g(scratch);
        return g.measureString(L"One", font).height;
    }();
    // The rows between the first and the last inked one.
    auto inkHeight = [&](std::wstring_view text, const platform::StringFormat& format) {
        platform::Bitmap bitmap(300, 300);
        {
            platform::Graphics g(bitmap);
            g.drawString(text, font, platform::SolidBrush{0xFFFFFFFF}, {0, 0, 300, 300}, format);
        }
        std::int32_t top = -1, bottom = -1;
        for (std::int32_t y = 0; y < 300; ++y)
            for (std::int32_t x = 0; x < 300; ++x)
                if ((bitmap.pixel(x, y) >> 24) > 128) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        return static_cast<float>(bottom - top);
    };
    const struct {
        const char* name;
        platform::StringFormat format;
    } formats[] = {
        {"About's", platform::StringFormat{}},
        {"the report's", w->canvas().centreFormat},
    };
    for (const auto& f : formats) {
        const float joined = inkHeight(L"One\nTwo", f.format);
        for (const wchar_t* text : {L"One\n\nTwo", L"One\r\n\r\nTwo", L"One\n\n\nTwo"}) {
            const std::wstring_view t(text);
            const auto empty = static_cast<float>(std::count(t.begin(), t.end(), L'\n') - 1);
            EXPECT_NEAR(inkHeight(t, f.format) - joined, empty * line, 2.0f)
                << "in " << f.name << " format, empty lines lost their height";
        }
    }
}

} // namespace
} // namespace orvendal
