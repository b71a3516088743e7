// Scrolling the About text: wheel, thumb drag and track click.

#include <gtest/gtest.h>

#include <algorithm>

#include "settings/build_settings.h"
#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

// An About text of `lines` lines.
std::wstring textOf(std::int32_t lines)
{
    std::wstring text;
    for (std::int32_t i = 1; i <= lines; ++i)
        text += L"line " + std::to_wstring(i) + L"\n";
    return text;
}

// At window height 540: track from y 30 to 480 (450 high) at x 930, bar
// width 9, thumb 45 high.
class AboutScrolling : public testing::Test {
protected:
    // About open, its lines counted by a first paint.
    void openAbout(std::int32_t lines)
    {
        w.emplace(platform::DisplayMetrics{1920, 1080, 60}, false,
                  [&](LauncherWindowOptions& options) { options.aboutText = textOf(lines); });
        (*w)->openAbout();
        (*w)->paint();
    }
    LauncherWindow& window() { return *w->window; }
    test::WindowDriver& player() { return w->player; }
    // Scrolled to `scroll` by keys: Home, then Down as often.
    void scrollTo(std::int32_t scroll)
    {
        player().key(platform::Key::Home);
        for (std::int32_t i = 0; i < scroll; ++i)
            player().key(platform::Key::Down);
    }

    std::optional<TestWindow> w;
};

TEST_F(AboutScrolling, WheelMovesTwoLinesAndStopsAtBothEnds)
{
    openAbout(245); // the design's text: scroll range 0 to 228
    ASSERT_EQ(window().aboutScrollLimit(), 228);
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
        player().wheel(s.delta);
        EXPECT_EQ(window().aboutScroll(), s.scroll) << "delta " << s.delta;
    }
    scrollTo(227);
    player().wheel(-120);
    EXPECT_EQ(window().aboutScroll(), 228);
    player().wheel(-120);
    EXPECT_EQ(window().aboutScroll(), 228);
}

TEST_F(AboutScrolling, WheelOutsideTheAboutViewDoesNothing)
{
    openAbout(245);
    window().closeAbout();
    player().wheel(-120);
    EXPECT_EQ(window().aboutScroll(), 0);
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
        scrollTo(c.scroll);
        ASSERT_EQ(window().aboutScroll(), c.scroll);
        const platform::RectF thumb = window().aboutThumbRect();
        EXPECT_FLOAT_EQ(thumb.x, 930) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.width, 9) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.height, 45) << c.scroll;
        EXPECT_FLOAT_EQ(thumb.y, c.y) << c.scroll;
    }
    EXPECT_FLOAT_EQ(window().aboutThumbRect().y + window().aboutThumbRect().height, 480); // bottom of the track
}

TEST_F(AboutScrolling, DraggingTheThumbBeyondTheTrackClamps)
{
    openAbout(245);
    player().press(933, 35); // 5 pixels into the thumb
    ASSERT_TRUE(window().thumbDragging());
    EXPECT_EQ(window().thumbGrabOffset(), 5);
    EXPECT_FALSE(window().atRest()) << "a drag follows the pointer";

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
        player().moveTo(600, s.y); // anywhere across the window
        EXPECT_EQ(window().aboutScroll(), s.scroll) << "y " << s.y;
    }

    // The release that ends a drag is never also a track click.
    player().moveTo(933, 400);
    const std::int32_t scrolled = window().aboutScroll();
    player().release(933, 100);
    EXPECT_FALSE(window().thumbDragging());
    EXPECT_EQ(window().aboutScroll(), scrolled);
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
        scrollTo(before);
        // A release on the column without a press on the thumb (a press
        // there would start a drag).
        player().release(c.x, c.y);
        EXPECT_EQ(window().aboutScroll(), c.scroll) << c.x << "," << c.y;
        EXPECT_EQ(window().thumbGrabOffset(), 0);
    }
}

TEST_F(AboutScrolling, RangeFollowsTheRealTextsLineCount)
{
    // Lines end at line feeds; a final line feed ends the last line.
    const std::wstring_view text = aboutText();
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), L'\n') +
                                                 (text.empty() || text.back() == L'\n' ? 0 : 1));
    ASSERT_GT(lines, 29);

    TestWindow real({1920, 1080, 60});
    real->openAbout();
    EXPECT_EQ(real->aboutLineCount(), 100) << "until the first paint";
    real->updateWindow(); // every About paint counts the lines
    EXPECT_EQ(real->aboutLineCount(), lines);
    const std::int32_t limit = std::max(lines - 17, 0);
    EXPECT_EQ(real->aboutScrollLimit(), limit);
    for (std::int32_t i = 0; i < lines; ++i)
        real.player.wheel(-120);
    EXPECT_EQ(real->aboutScroll(), limit);
    real.player.release(934, 479);
    EXPECT_EQ(real->aboutScroll(), limit);
}

TEST_F(AboutScrolling, ShortTextHasNothingToScroll)
{
    for (std::int32_t lines : {1, 2, 17}) {
        openAbout(lines);
        player().wheel(-120);
        EXPECT_EQ(window().aboutScroll(), 0) << lines;
        EXPECT_FLOAT_EQ(window().aboutThumbRect().y, 30) << lines;
        player().release(934, 479);
        EXPECT_EQ(window().aboutScroll(), 0) << lines;
    }
}

TEST_F(AboutScrolling, ScrollingInvalidatesTheAboutArea)
{
    openAbout(245);
    window().updateWindow();
    ASSERT_FALSE(window().updateWindow());
    player().wheel(-120);
    EXPECT_TRUE(window().updateWindow());
}

} // namespace
} // namespace orvendal
