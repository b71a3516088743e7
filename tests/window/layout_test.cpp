// Window size, position and the layout of every widget, from the screen.

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::PointF;
using platform::Rect;
using test::TestWindow;

// Checks the numbers that placeOnDisplay() and layoutForHeight() derive from a display, and then
// that a real window and its widgets take them over. The first gives the window's height, position
// and frame rate; that height feeds the second, which gives the widgets' rectangles. Expectations
// are written as a corner and a size through box(), or as edges where a plain Rect is compared,
// and the PrintTo() functions make failed comparisons readable.
struct Box {
    std::int32_t x, y, width, height;
    friend bool operator==(const Box&, const Box&) = default;
};

// Converts edges to sizes: left 930, top 0, right 960, bottom 30 becomes {930, 0, 30, 30}. The hit
// margin is left out and has to be checked separately.
Box box(const WidgetPlace& place)
{
    return {place.rect.left, place.rect.top, place.rect.width(), place.rect.height()};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Box.
void PrintTo(const Box& b, std::ostream* os)
{
    *os << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}

} // namespace

namespace platform {
// Has to live in platform, the namespace of Rect, for the same lookup; the unnamed namespace is
// closed and reopened around it for that reason.
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace platform

namespace {

TEST(WindowLayout, HalfOfA1080ScreenGivesTheWorkedExample)
{
    // Half of 1080 is 540, 16:9 makes that 960 wide, and centring leaves (1920 - 960) / 2 = 480
    // and (1080 - 540) / 2 = 270.
    const WindowPlacement p = placeOnDisplay({1920, 1080, 60});
    EXPECT_EQ(p.height, 540);
    EXPECT_EQ(p.posX, 480);
    EXPECT_EQ(p.posY, 270);

    const Layout l = layoutForHeight(540);
    EXPECT_EQ(l.width, 960);
    EXPECT_EQ(l.height, 540);
    EXPECT_FLOAT_EQ(l.scale, 0.5f);
    EXPECT_EQ(l.iconSize, 30);
    EXPECT_EQ(l.titleBarHeight, 30);
    EXPECT_EQ(l.textUnit, 16);
    EXPECT_EQ(l.fontPixels, 21);
    EXPECT_EQ(l.bottomBandHeight, 140);
    EXPECT_EQ(l.bottomBandTop, 400);
    EXPECT_EQ(l.margin, 14);
    EXPECT_EQ(l.barHeight, 56);

    EXPECT_EQ(box(l.closeButton), (Box{930, 0, 30, 30}));
    EXPECT_EQ(box(l.menuButton), (Box{900, 1, 30, 30})); // one pixel lower than its neighbours
    EXPECT_EQ(box(l.minimizeButton), (Box{870, 0, 30, 30}));
    // Play ends one margin from the right and bottom edges: 722 + 224 + 14 = 960 and 400 + 126 +
    // 14 = 540.
    EXPECT_EQ(box(l.playButton), (Box{722, 400, 224, 126}));
    // The panels are one margin apart, 46 + 104 + 14 = 164, and the third ends one margin above
    // the band at 400.
    EXPECT_EQ(box(l.newsPanels[0]), (Box{14, 46, 339, 104}));
    EXPECT_EQ(box(l.newsPanels[1]), (Box{14, 164, 339, 104}));
    EXPECT_EQ(box(l.newsPanels[2]), (Box{14, 282, 339, 104}));

    // The bars stop one margin short of Play, 722 - 14 = 708, with one margin between them: 456 +
    // 14 = 470.
    EXPECT_EQ(l.fileBar, (Rect{14, 400, 708, 456}));
    EXPECT_EQ(l.totalBar, (Rect{14, 470, 708, 526}));
    EXPECT_EQ(l.barsRect, (Rect{0, 400, 722, 526}));
    EXPECT_EQ(l.contentRect, (Rect{0, 30, 960, 400}));
    EXPECT_EQ(l.overlayRect, (Rect{30, 30, 930, 480}));
    EXPECT_EQ(l.clientRect, (Rect{0, 0, 960, 540}));

    const std::vector<PointF> polygon{{916, 40}, {931, 55}, {946, 55}, {946, 175}, {706, 175}, {706, 55}, {901, 55}};
    ASSERT_EQ(l.menuPolygon.size(), polygon.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        EXPECT_FLOAT_EQ(l.menuPolygon[i].x, polygon[i].x) << "point " << i + 1;
        EXPECT_FLOAT_EQ(l.menuPolygon[i].y, polygon[i].y) << "point " << i + 1;
    }
    // Four rows of 30 pixels fill the menu's box exactly, from 55 to 175.
    EXPECT_EQ(box(l.repairButton), (Box{706, 55, 240, 30}));
    EXPECT_EQ(box(l.aboutButton), (Box{706, 85, 240, 30}));
    EXPECT_EQ(box(l.pauseButton), (Box{706, 115, 240, 30}));
    EXPECT_EQ(box(l.speedLimitButton), (Box{706, 145, 240, 30}));
    EXPECT_EQ(box(l.continueButton), (Box{907, 495, 30, 30}));
    EXPECT_EQ(box(l.continueAnywayButton), (Box{907, 495, 30, 30}));
    EXPECT_EQ(l.continueButton.hitMarginLeft, 96);
    // 0.18 of 960 is 172.8, cut down to 172.
    EXPECT_EQ(l.continueAnywayButton.hitMarginLeft, 172);
    EXPECT_EQ(box(l.retryButton), (Box{24, 495, 414, 30}));
    EXPECT_EQ(box(l.retryElevatedButton), (Box{24, 459, 414, 30}));
}

TEST(WindowLayout, HalfOfA2160ScreenScalesEverythingByOne)
{
    EXPECT_EQ(placeOnDisplay({3840, 2160, 60}).height, 1080);
    const Layout l = layoutForHeight(1080);
    EXPECT_EQ(l.width, 1920);
    EXPECT_FLOAT_EQ(l.scale, 1.0f);
    EXPECT_EQ(l.iconSize, 60);
    EXPECT_EQ(l.fontPixels, 42);
    EXPECT_EQ(box(l.playButton), (Box{1444, 800, 448, 252}));
    // The panels do not simply double from 339 by 104 at half scale, so their size is pinned here
    // as well.
    for (const WidgetPlace& panel : l.newsPanels) {
        EXPECT_EQ(panel.rect.width(), 683);
        EXPECT_EQ(panel.rect.height(), 209);
    }
    EXPECT_EQ(l.fileBar.height(), 112);
    EXPECT_EQ(l.totalBar.height(), 112);
}

TEST(WindowLayout, SmallScreensGetTheMinimumWindow)
{
    struct Case {
        platform::DisplayMetrics screen;
        std::int32_t posX, posY;
    };
    // Positions can be negative, and halves are cut towards zero: (800 - 853) / 2 = -26.5 gives
    // -26, not -27. The width is 480 * 16 / 9 = 853.3, cut to 853.
    const Case cases[] = {
        {{1708, 961, 60}, 427, 240},  // 480.5 rounds down to the minimum
        {{1280, 720, 60}, 213, 120},  // half would be 360
        {{800, 400, 60}, -26, -40},   // taller than the screen: placed above its top
        {{0, 0, 0}, -426, -240},      // a display that reports nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.screenWidth << "x" << c.screen.screenHeight);
        const WindowPlacement p = placeOnDisplay(c.screen);
        EXPECT_EQ(p.height, 480);
        EXPECT_EQ(layoutForHeight(p.height).width, 853);
        EXPECT_EQ(p.posX, c.posX);
        EXPECT_EQ(p.posY, c.posY);
        EXPECT_FLOAT_EQ(layoutForHeight(p.height).scale, 480.0f / 1080.0f);
    }
}

TEST(WindowLayout, CentredOnThePrimaryDisplayWhereverItLies)
{
    struct Case {
        platform::DisplayMetrics screen;
        std::int32_t posX, posY;
    };
    // The display's origin is added to the centred offset: 1920 + 480 = 2400, and -200 + 270 = 70.
    // The 1440 high display gets a window of 1280 by 720, so its y is 1080 + 360 = 1440.
    const Case cases[] = {
        {{1920, 1080, 60, 0, 0}, 480, 270},
        {{1920, 1080, 60, 1920, 0}, 2400, 270},   // right of another display
        {{2560, 1440, 60, 0, 1080}, 640, 1440},   // below another display
        {{1920, 1080, 60, -1920, -200}, -1440, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display at " << c.screen.screenX << "," << c.screen.screenY);
        TestWindow w(c.screen);
        EXPECT_EQ(w->placement().posX, c.posX);
        EXPECT_EQ(w->placement().posY, c.posY);
        const platform::Point opened = w->screenPosition();
        EXPECT_EQ(opened.x, c.posX);
        EXPECT_EQ(opened.y, c.posY);
    }
}

TEST(WindowLayout, RefreshRateOutsideThirtyTo240RunsAtSixty)
{
    struct Case {
        std::int32_t reported, rate, intervalMs;
    };
    // 30 and 240 are still accepted; 29, 241, zero and negative rates fall back to 60. The
    // interval is 1000 / rate with the fraction dropped, so 75 gives 13 and 144 gives 6.
    const Case cases[] = {{0, 60, 16},   {29, 60, 16},  {30, 30, 33}, {60, 60, 16}, {75, 75, 13},
                          {144, 144, 6}, {240, 240, 4}, {241, 60, 16}, {300, 60, 16}, {-5, 60, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const WindowPlacement p = placeOnDisplay({1920, 1080, c.reported});
        EXPECT_EQ(p.refreshRate, c.rate);
        EXPECT_EQ(p.frameIntervalMs, c.intervalMs);
    }
}

TEST(WindowLayout, EveryWidgetTakesItsPlace)
{
    TestWindow w({1920, 1080, 60});
    const Layout& l = w->layout();
    EXPECT_EQ(l.height, 540);
    // The pointers lead into the window's own layout, so w must outlive the table. RepairStep and
    // RunAgainStep share one place, as showRunEnded() takes a single next step.
    const std::pair<WidgetId, const WidgetPlace*> places[] = {
        {WidgetId::Close, &l.closeButton},
        {WidgetId::Menu, &l.menuButton},
        {WidgetId::Minimize, &l.minimizeButton},
        {WidgetId::Play, &l.playButton},
        {WidgetId::Repair, &l.repairButton},
        {WidgetId::About, &l.aboutButton},
        {WidgetId::Continue, &l.continueButton},
        {WidgetId::ContinueAnyway, &l.continueAnywayButton},
        {WidgetId::TryAgain, &l.retryButton},
        {WidgetId::TryAgainElevated, &l.retryElevatedButton},
        {WidgetId::CopyList, &l.copyListButton},
        {WidgetId::Stop, &l.stopButton},
        {WidgetId::KeepUpdating, &l.keepUpdatingButton},
        {WidgetId::KeepBranch, &l.keepBranchButton},
        {WidgetId::SwitchBranch, &l.switchBranchButton},
        {WidgetId::Branch1, &l.branchButtons[0]},
        {WidgetId::Branch6, &l.branchButtons[5]},
        {WidgetId::RepairStep, &l.nextStepButton},
        {WidgetId::RunAgainStep, &l.nextStepButton},
        {WidgetId::News1, &l.newsPanels[0]},
        {WidgetId::News2, &l.newsPanels[1]},
        {WidgetId::News3, &l.newsPanels[2]},
    };
    for (const auto& [id, place] : places) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(w->widget(id).rect(), place->rect);
        // The clickable area can reach left of the rectangle, so equal rectangles alone would not
        // reveal a lost margin.
        EXPECT_EQ(w->widget(id).hitMarginLeft(), place->hitMarginLeft);
    }
    EXPECT_EQ(w->fileBar().rect(), l.fileBar);
    EXPECT_EQ(w->totalBar().rect(), l.totalBar);
}

TEST(WindowLayout, InitialState)
{
    TestWindow w({1920, 1080, 60});
    EXPECT_TRUE(w->running());
    EXPECT_EQ(w->title(), L"Orvendal");
    EXPECT_EQ(w->statusText(), L"Initializing...");
    EXPECT_TRUE(w->infoText().empty());
    EXPECT_FALSE(w->infoBoxVisible());
    EXPECT_EQ(w->inputView(), View::Main);
    EXPECT_EQ(w->views().views().size(), 1u);
    EXPECT_EQ(w->newsCount(), 0);
    EXPECT_EQ(w->aboutLineCount(), 100);
    // Play and Repair become clickable through showRunEnded(); the input tests rely on this start
    // state.
    EXPECT_TRUE(w->widget(WidgetId::Play).disabled());
    EXPECT_TRUE(w->widget(WidgetId::Repair).disabled());
    EXPECT_FALSE(w->widget(WidgetId::TryAgainElevated).disabled());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(w->newsPanel(i).disabled());
        EXPECT_TRUE(w->newsPanel(i).largeText().empty());
    }
    EXPECT_FALSE(w->fileBar().visible());
    EXPECT_EQ(w->fileBar().label(), L"Loading...");
    EXPECT_EQ(w->fileBar().maximum(), 100);
    EXPECT_EQ(w->focusedWidget(), std::nullopt);
    // The first paint has been copied: nothing is left to paint.
    EXPECT_FALSE(w->updateWindow());
}

TEST(WindowLayout, ElevatedProcessStartsWithTheElevatedRetryDisabled)
{
    TestWindow w({1920, 1080, 60}, /*elevated=*/true);
    EXPECT_TRUE(w->elevated());
    // An elevated process would gain nothing from an elevated retry, so that choice is off and the
    // plain one stays.
    EXPECT_TRUE(w->widget(WidgetId::TryAgainElevated).disabled());
    EXPECT_FALSE(w->widget(WidgetId::TryAgain).disabled());
}

} // namespace
} // namespace orvendal
