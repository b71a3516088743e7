// Scrolling the About text: wheel, thumb drag and track click.

#include <gtest/gtest.h>

#include <algorithm>

#include "settings/build_settings.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::WindowEventType;
using test::TestWindow;

// At window height 540: track from y 30 to 480 (450 high) at x 930, bar
// width 9, thumb 45 high.
class AboutScrolling : public testing::Test {
protected:
    void openAbout(std::int32_t lineCount)
    {
        w->overlayVisible = true;
        w->aboutMode = true;
        w->aboutScroll = 0;
        w->thumbDragging = false;
        w->aboutLineCount = lineCount;
    }
    void wheel(std::int32_t delta) { w->windowProc({WindowEventType::MouseWheel, 500, 200, delta}); }

    TestWindow w{{1920, 1080, 60}};
};

TEST_F(AboutScrolling, WheelMovesTwoLinesAndStopsAtBothEnds)
{
    openAbout(245); // the design's text: scroll range 0 to 228
    struct Step {
        std::int32_t delta, scroll;
    };
    const Step steps[] = {
        {120, 0},   // up at the top: nothing
        {-120, 2},  // one notch down
        {-1, 4},    // any negative delta is one notch
        {0, 6},     // zero counts as down
        {600, 4},   // any positive delta is one notch up
    };
    for (const Step& s : steps) {
        wheel(s.delta);
        EXPECT_EQ(w->aboutScroll, s.scroll) << "delta " << s.delta;
    }
    w->aboutScroll = 227;
    wheel(-120);
    EXPECT_EQ(w->aboutScroll, 228);
    wheel(-120);
    EXPECT_EQ(w->aboutScroll, 228);
}

TEST_F(AboutScrolling, WheelOutsideTheAboutViewDoesNothing)
{
    openAbout(245);
    w->aboutMode = false;
    wheel(-120);
    EXPECT_EQ(w->aboutScroll, 0);
}

TEST_F(AboutScrolling, ThumbFollowsTheScrollAndMeetsTheTrackEnds)
{
    openAbout(245);
    struct Case {
        std::int32_t scroll;
        float y;
    };
    // y = int(int(scroll / 228 * 405) + 30)
    const Case cases[] = {{0, 30}, {1, 31}, {114, 232}, {227, 433}, {228, 435}};
    for (const Case& c : cases) {
        w->aboutScroll = c.scroll;
        const platform::RectF thumb = w->aboutThumbRect();
        EXPECT_FLOAT_EQ(thumb.x, 930) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.width, 9) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.height, 45) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.y, c.y) << c.scroll;
    }
    EXPECT_FLOAT_EQ(w->aboutThumbRect().y + w->aboutThumbRect().height, 480); // bottom of the track
}

TEST_F(AboutScrolling, DraggingTheThumbBeyondTheTrackClamps)
{
    openAbout(245);
    w->windowProc({WindowEventType::LeftButtonDown, 933, 35}); // 5 pixels into the thumb
    ASSERT_TRUE(w->thumbDragging);
    EXPECT_EQ(w->thumbGrabOffset, 5);

    struct Step {
        std::int32_t y, scroll;
    };
    const Step steps[] = {
        {-50, 0},              // above the track
        {1000, 228},           // below it
        {30 + 225 + 5, 122},   // the thumb's top at the middle: int(0.5 * 245)
        {34, 0},
    };
    for (const Step& s : steps) {
        w->windowProc({WindowEventType::MouseMove, 600, s.y}); // anywhere across the window
        EXPECT_EQ(w->aboutScroll, s.scroll) << "y " << s.y;
    }

    // The release that ends a drag is never also a track click.
    w->windowProc({WindowEventType::MouseMove, 933, 400});
    const std::int32_t scrolled = w->aboutScroll;
    w->windowProc({WindowEventType::LeftButtonUp, 933, 100});
    EXPECT_FALSE(w->thumbDragging);
    EXPECT_EQ(w->aboutScroll, scrolled);
}

// The rule for a click on the bar column: p = y - thumbGrabOffset
// (0 after a track click), kept within the track; aboutScroll =
// int((p - y_top) / h_t * aboutLineCount), then clamped to 0 to
// aboutLineCount - 17. (The thumb's top does not land at the pointer: the
// thumb moves over h_t - h_b for a range of aboutLineCount - 17 lines.)
TEST_F(AboutScrolling, TrackClickScrollsByThePointersShareOfTheTrack)
{
    openAbout(245);
    constexpr std::int32_t before = 50; // where each click starts from
    struct Case {
        std::int32_t x, y;
        std::int32_t scroll;
    };
    const Case cases[] = {
        {934, 255, 122},    // the middle: int(225 / 450 * 245)
        {930, 30, 0},       // top-left of the bar column
        {939, 479, 228},    // last row: int(449 / 450 * 245) = 244, clamped to the range
        {939, 100, 38},     // int(70 / 450 * 245)
        {940, 255, before}, // right of the column (x_r + 0.01 W = 939.6): ignored
        {929, 255, before}, // left of it: ignored
        {934, 480, before}, // below the track: ignored
        {934, 29, before},  // above it: ignored
    };
    for (const Case& c : cases) {
        w->aboutScroll = before;
        w->windowProc({WindowEventType::LeftButtonDown, c.x, c.y});
        w->thumbDragging = false; // a press on the thumb itself would start a drag
        w->windowProc({WindowEventType::LeftButtonUp, c.x, c.y});
        EXPECT_EQ(w->aboutScroll, c.scroll) << c.x << "," << c.y;
        EXPECT_EQ(w->thumbGrabOffset, 0);
    }
}

TEST_F(AboutScrolling, RangeFollowsTheRealTextsLineCount)
{
    // Lines end at line feeds; a final line feed ends the last line.
    const std::wstring_view text = aboutText();
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), L'\n') +
                                                 (text.empty() || text.back() == L'\n' ? 0 : 1));
    ASSERT_GT(lines, 29);

    openAbout(100);
    w->invalidate(w->layout.clientRect, true);
    w->updateWindow(); // every About paint counts the lines
    EXPECT_EQ(w->aboutLineCount, lines);
    const std::int32_t limit = std::max(lines - 17, 0);
    EXPECT_EQ(w->aboutScrollLimit(), limit);
    for (std::int32_t i = 0; i < lines; ++i)
        wheel(-120);
    EXPECT_EQ(w->aboutScroll, limit);
    w->windowProc({WindowEventType::LeftButtonDown, 934, 479});
    w->thumbDragging = false;
    w->windowProc({WindowEventType::LeftButtonUp, 934, 479});
    EXPECT_EQ(w->aboutScroll, limit);
}

TEST_F(AboutScrolling, ShortTextHasNothingToScroll)
{
    for (std::int32_t lines : {0, 1, 17}) {
        openAbout(lines);
        wheel(-120);
        EXPECT_EQ(w->aboutScroll, 0) << lines;
        EXPECT_FLOAT_EQ(w->aboutThumbRect().y, 30) << lines;
        w->windowProc({WindowEventType::LeftButtonUp, 934, 479});
        EXPECT_EQ(w->aboutScroll, 0) << lines;
    }
}

TEST_F(AboutScrolling, ScrollingInvalidatesTheAboutArea)
{
    openAbout(245);
    ASSERT_FALSE(w->updateWindow());
    wheel(-120);
    EXPECT_TRUE(w->updateWindow());
}

} // namespace
} // namespace orvendal
