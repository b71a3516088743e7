// Texts keep to their boxes at every window size, from the smallest window
// (853 x 480) to that of a 4K screen (1920 x 1080): news headlines and
// subtitles to their lines, the status text to its box, a long file path in
// the progress row shortened in its middle. Frames are painted by a real
// window and compared pixel by pixel; each is saved to be looked at.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/text_fitting.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

const std::wstring longHeadline = L"Season of Embers and the Volcanic Isles";
const std::wstring longUpper = L"A new raid on the volcanic isles, twelve quests across the ashen plains, a reworked "
                               L"crafting system and more than forty fixes to mounts, maps and the market.";
const std::wstring longLower = L"Read the complete patch notes on our website before you play";

// Where two frames differ: the smallest rectangle around every differing pixel.
struct Changed {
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

} // namespace
} // namespace orvendal
