// Window size, position and the layout of every widget, from the screen.

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::PointF;
using platform::Rect;
using test::TestWindow;

struct Box {
    std::int32_t x, y, width, height;
    friend bool operator==(const Box&, const Box&) = default;
};

Box box(const ImageButton& b)
{
    return {b.x(), b.y(), b.width(), b.height()};
}

Rect edges(const ProgressBar& bar)
{
    return bar.rect();
}

void PrintTo(const Box& b, std::ostream* os)
{
    *os << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}

} // namespace

namespace platform {
void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace platform

namespace {

TEST(WindowLayout, HalfOfA1080ScreenGivesTheWorkedExample)
{
    TestWindow w({1920, 1080, 60});
    EXPECT_EQ(w->layout.width, 960);
    EXPECT_EQ(w->layout.height, 540);
    EXPECT_EQ(w->placement.posX, 480);
    EXPECT_EQ(w->placement.posY, 270);
    EXPECT_FLOAT_EQ(w->layout.scale, 0.5f);
    EXPECT_EQ(w->layout.iconSize, 30);
    EXPECT_EQ(w->layout.titleBarHeight, 30);
    EXPECT_EQ(w->layout.textUnit, 16);
    EXPECT_EQ(w->layout.fontPixels, 21);
    EXPECT_EQ(w->layout.bottomBandHeight, 140);
    EXPECT_EQ(w->layout.bottomBandTop, 400);
    EXPECT_EQ(w->layout.margin, 14);
    EXPECT_EQ(w->layout.barHeight, 56);

    EXPECT_EQ(box(w->closeButton), (Box{930, 0, 30, 30}));
    EXPECT_EQ(box(w->menuButton), (Box{900, 1, 30, 30})); // one pixel lower than its neighbours
    EXPECT_EQ(box(w->minimizeButton), (Box{870, 0, 30, 30}));
    EXPECT_EQ(box(w->playButton), (Box{722, 400, 224, 126}));
    EXPECT_EQ(box(w->newsPanels[0]), (Box{14, 46, 339, 104}));
    EXPECT_EQ(box(w->newsPanels[1]), (Box{14, 164, 339, 104}));
    EXPECT_EQ(box(w->newsPanels[2]), (Box{14, 282, 339, 104}));

    EXPECT_EQ(edges(w->fileProgressBar), (Rect{14, 400, 708, 456}));
    EXPECT_EQ(w->layout.fileBar, (Rect{14, 400, 708, 456}));
    EXPECT_EQ(edges(w->totalProgressBar), (Rect{14, 470, 708, 526}));
    EXPECT_EQ(w->layout.barsRect, (Rect{0, 400, 722, 526}));
    EXPECT_EQ(w->layout.contentRect, (Rect{0, 30, 960, 400}));
    EXPECT_EQ(w->layout.overlayRect, (Rect{30, 30, 930, 480}));
    EXPECT_EQ(w->layout.clientRect, (Rect{0, 0, 960, 540}));

    const std::vector<PointF> polygon{{916, 40}, {931, 55}, {946, 55}, {946, 115}, {706, 115}, {706, 55}, {901, 55}};
    ASSERT_EQ(w->layout.menuPolygon.size(), polygon.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        EXPECT_FLOAT_EQ(w->layout.menuPolygon[i].x, polygon[i].x) << "point " << i + 1;
        EXPECT_FLOAT_EQ(w->layout.menuPolygon[i].y, polygon[i].y) << "point " << i + 1;
    }
    EXPECT_EQ(box(w->repairButton), (Box{706, 55, 240, 30}));
    EXPECT_EQ(box(w->aboutButton), (Box{706, 85, 240, 30}));
    EXPECT_EQ(box(w->continueButton), (Box{907, 495, 30, 30}));
    EXPECT_EQ(box(w->continueAnywayButton), (Box{907, 495, 30, 30}));
    EXPECT_EQ(w->continueButton.hitMarginLeft(), 96);
    EXPECT_EQ(w->continueAnywayButton.hitMarginLeft(), 172);
    EXPECT_EQ(box(w->retryButton), (Box{24, 495, 414, 30}));
    EXPECT_EQ(box(w->retryElevatedButton), (Box{24, 459, 414, 30}));
}

TEST(WindowLayout, HalfOfA2160ScreenScalesEverythingByOne)
{
    TestWindow w({3840, 2160, 60});
    EXPECT_EQ(w->layout.width, 1920);
    EXPECT_EQ(w->layout.height, 1080);
    EXPECT_FLOAT_EQ(w->layout.scale, 1.0f);
    EXPECT_EQ(w->layout.iconSize, 60);
    EXPECT_EQ(w->layout.fontPixels, 42);
    EXPECT_EQ(box(w->playButton), (Box{1444, 800, 448, 252}));
    for (const NewsPanel& panel : w->newsPanels) {
        EXPECT_EQ(panel.width(), 683);
        EXPECT_EQ(panel.height(), 209);
    }
    EXPECT_EQ(w->fileProgressBar.rect().bottom - w->fileProgressBar.rect().top, 112);
    EXPECT_EQ(w->totalProgressBar.rect().bottom - w->totalProgressBar.rect().top, 112);
}

TEST(WindowLayout, SmallScreensGetTheMinimumWindow)
{
    struct Case {
        platform::DisplayMetrics screen;
        std::int32_t posX, posY;
    };
    const Case cases[] = {
        {{1708, 961, 60}, 427, 240},  // 480.5 rounds down to the minimum
        {{1280, 720, 60}, 213, 120},  // half would be 360
        {{800, 400, 60}, -26, -40},   // taller than the screen: placed above its top
        {{0, 0, 0}, -426, -240},      // a display that reports nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.screenWidth << "x" << c.screen.screenHeight);
        TestWindow w(c.screen);
        EXPECT_EQ(w->layout.width, 853);
        EXPECT_EQ(w->layout.height, 480);
        EXPECT_EQ(w->placement.posX, c.posX);
        EXPECT_EQ(w->placement.posY, c.posY);
        EXPECT_FLOAT_EQ(w->layout.scale, 480.0f / 1080.0f);
    }
}

TEST(WindowLayout, CentredOnThePrimaryDisplayWhereverItLies)
{
    struct Case {
        platform::DisplayMetrics screen;
        std::int32_t posX, posY;
    };
    const Case cases[] = {
        {{1920, 1080, 60, 0, 0}, 480, 270},
        {{1920, 1080, 60, 1920, 0}, 2400, 270},   // right of another display
        {{2560, 1440, 60, 0, 1080}, 640, 1440},   // below another display
        {{1920, 1080, 60, -1920, -200}, -1440, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display at " << c.screen.screenX << "," << c.screen.screenY);
        TestWindow w(c.screen);
        EXPECT_EQ(w->placement.posX, c.posX);
        EXPECT_EQ(w->placement.posY, c.posY);
        const platform::Point opened = w->window->screenPosition();
        EXPECT_EQ(opened.x, c.posX);
        EXPECT_EQ(opened.y, c.posY);
    }
}

TEST(WindowLayout, RefreshRateOutsideThirtyTo240RunsAtSixty)
{
    struct Case {
        std::int32_t reported, rate, intervalMs;
    };
    const Case cases[] = {{0, 60, 16},   {29, 60, 16},  {30, 30, 33}, {60, 60, 16}, {75, 75, 13},
                          {144, 144, 6}, {240, 240, 4}, {241, 60, 16}, {300, 60, 16}, {-5, 60, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        TestWindow w({1920, 1080, c.reported});
        EXPECT_EQ(w->placement.refreshRate, c.rate);
        EXPECT_EQ(w->placement.frameIntervalMs, c.intervalMs);
    }
}

TEST(WindowLayout, InitialState)
{
    TestWindow w({1920, 1080, 60});
    EXPECT_TRUE(w->running);
    EXPECT_EQ(w->title, L"Orvendal");
    EXPECT_EQ(w->statusText, L"Initializing...");
    EXPECT_TRUE(w->infoText.empty());
    EXPECT_FALSE(w->menuOpen || w->overlayVisible || w->messageMode || w->aboutMode || w->infoBoxVisible);
    EXPECT_EQ(w->newsCount, 0);
    EXPECT_EQ(w->aboutLineCount, 100);
    EXPECT_TRUE(w->playButton.disabled());
    EXPECT_TRUE(w->repairButton.disabled());
    EXPECT_FALSE(w->retryElevatedButton.disabled());
    for (const NewsPanel& panel : w->newsPanels) {
        EXPECT_TRUE(panel.disabled());
        EXPECT_TRUE(panel.largeText().empty());
    }
    EXPECT_FALSE(w->fileProgressBar.visible());
    EXPECT_EQ(w->fileProgressBar.label(), L"Loading...");
    EXPECT_EQ(w->fileProgressBar.maximum(), 100);
    // Constructed, not started.
    EXPECT_FALSE(w->patcherThread.joinable());
    EXPECT_EQ(w->patcher.state.load(), PatcherState::Idle);
    // The first paint has been copied: nothing is left to paint.
    EXPECT_FALSE(w->updateWindow());
}

TEST(WindowLayout, ElevatedProcessStartsWithTheElevatedRetryDisabled)
{
    TestWindow w({1920, 1080, 60}, /*elevated=*/true);
    EXPECT_TRUE(w->elevated);
    EXPECT_TRUE(w->retryElevatedButton.disabled());
    EXPECT_FALSE(w->retryButton.disabled());
}

} // namespace
} // namespace orvendal
