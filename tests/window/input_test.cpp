// Pointer events through the window procedure of a real (offscreen) window.

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::WindowEvent;
using platform::WindowEventType;
using test::TestWindow;

void click(LauncherWindow& w, std::int32_t x, std::int32_t y)
{
    w.windowProc({WindowEventType::MouseMove, x, y});
    w.windowProc({WindowEventType::LeftButtonDown, x, y});
    w.windowProc({WindowEventType::LeftButtonUp, x, y});
}

class WindowInput : public testing::Test {
protected:
    TestWindow w{{1920, 1080, 60}};
};

TEST_F(WindowInput, ReleaseOutsideTheMenuClosesIt)
{
    // Polygon (916, 40), (931, 55), (946, 55), (946, 115), (706, 115), (706, 55), (901, 55).
    struct Case {
        const char* where;
        std::int32_t x, y;
        bool staysOpen;
    };
    const Case cases[] = {
        {"box middle", 800, 90, true},
        {"box's top-left corner", 706, 55, true},
        {"pointer triangle", 916, 50, true},
        {"just below the tip", 916, 41, true},
        {"the tip itself", 916, 40, false},
        {"beside the triangle", 940, 45, false},
        {"right of the box", 950, 90, false},
        {"below the box", 800, 116, false},
        {"news area", 100, 100, false},
        {"Play", 800, 450, false},
    };
    for (const Case& c : cases) {
        w->menuOpen = true;
        w->windowProc({WindowEventType::LeftButtonUp, c.x, c.y});
        EXPECT_EQ(w->menuOpen, c.staysOpen) << c.where;
    }
}

TEST_F(WindowInput, ReleaseOnTheGearLeavesTheToggleToTheTick)
{
    w->menuOpen = true;
    click(*w, 910, 10);
    EXPECT_TRUE(w->menuButton.clickPending());
    EXPECT_TRUE(w->menuOpen);
}

TEST_F(WindowInput, MenuItemsReactOnlyWhileTheMenuIsOpen)
{
    w->repairButton.setDisabled(false, *w);
    click(*w, 720, 70);
    EXPECT_FALSE(w->repairButton.clickPending());

    w->menuOpen = true;
    click(*w, 720, 70);
    EXPECT_TRUE(w->repairButton.clickPending());
    click(*w, 900, 100); // the About row, on its label
    EXPECT_TRUE(w->aboutButton.clickPending());
    EXPECT_TRUE(w->menuOpen);
}

TEST_F(WindowInput, DisabledPlayNeverClicks)
{
    ASSERT_TRUE(w->playButton.disabled());
    click(*w, 800, 450);
    EXPECT_FALSE(w->playButton.clickPending());
    EXPECT_FALSE(w->playButton.hovered());
    w->playButton.setDisabled(false, *w);
    click(*w, 800, 450);
    EXPECT_TRUE(w->playButton.clickPending());
}

TEST_F(WindowInput, TitleStripMovesTheWindowLeftOfMinimise)
{
    struct Case {
        bool overlay;
        std::int32_t x, y;
        bool drags;
    };
    const Case cases[] = {
        {false, 0, 0, true},    {false, 869, 29, true},  // left of minimise, in the strip
        {false, 870, 10, false}, {false, 935, 10, false}, // on the title-strip buttons
        {false, 100, 30, false},                          // below the strip
        {true, 870, 10, true},  {true, 959, 29, true},   // an overlay: the whole width
        {true, 100, 30, false},
    };
    for (const Case& c : cases) {
        w->overlayVisible = c.overlay;
        EXPECT_EQ(w->isCaptionDragPoint(c.x, c.y), c.drags) << c.x << "," << c.y << " overlay " << c.overlay;
    }
}

TEST_F(WindowInput, TitleStripButtonsClickWithoutDragging)
{
    click(*w, 945, 15);
    click(*w, 885, 15);
    EXPECT_TRUE(w->closeButton.clickPending());
    EXPECT_TRUE(w->minimizeButton.clickPending());
    EXPECT_FALSE(w->menuButton.clickPending());
}

TEST_F(WindowInput, MessageViewShieldsTheMainView)
{
    w->playButton.setDisabled(false, *w);
    w->overlayVisible = true;
    w->messageMode = true;
    click(*w, 800, 450); // Play, under the veil
    click(*w, 910, 10);  // the gear
    EXPECT_FALSE(w->playButton.clickPending());
    EXPECT_FALSE(w->menuButton.clickPending());

    // "Continue anyways" is clickable up to 0.18 W (171 pixels) left of its arrow.
    click(*w, 907 - 171, 510);
    EXPECT_TRUE(w->continueAnywayButton.clickPending());
    click(*w, 100, 510); // "Try again"
    EXPECT_TRUE(w->retryButton.clickPending());
    click(*w, 100, 470);
    EXPECT_TRUE(w->retryElevatedButton.clickPending());
    EXPECT_FALSE(w->continueButton.clickPending()); // the About screen's arrow is not live here
}

TEST_F(WindowInput, ContinueLabelIsClickableUpToATenthOfTheWidth)
{
    w->overlayVisible = true;
    w->aboutMode = true;
    click(*w, 907 - 96, 510);
    EXPECT_FALSE(w->continueButton.clickPending());
    click(*w, 907 - 95, 510);
    EXPECT_TRUE(w->continueButton.clickPending());
    EXPECT_FALSE(w->continueAnywayButton.clickPending());
}

TEST_F(WindowInput, HandCursorOnlyOverShownNewsPanels)
{
    w->patcher.newsText.set(L"A\nB\nC\nhttps://example.invalid/a\n");
    w->loadNews();
    ASSERT_EQ(w->newsCount, 1);
    struct Case {
        bool overlay;
        std::int32_t x, y;
        platform::CursorShape shape;
    };
    const Case cases[] = {
        {false, 100, 100, platform::CursorShape::Hand},  // the first panel
        {false, 100, 200, platform::CursorShape::Arrow}, // second panel: hidden
        {false, 500, 200, platform::CursorShape::Arrow},
        {true, 100, 100, platform::CursorShape::Arrow},  // any overlay forces the arrow
    };
    for (const Case& c : cases) {
        w->overlayVisible = c.overlay;
        w->windowProc({WindowEventType::MouseMove, c.x, c.y});
        EXPECT_EQ(w->currentCursor().shape(), c.shape) << c.x << "," << c.y << " overlay " << c.overlay;
    }
}

// A close mid-run asks first, and only while files are checked or updated:
// elsewhere nothing would be lost, and a report holds the run with nothing
// in transfer. A window the system destroyed ends whatever the phase.
TEST_F(WindowInput, CloseAsksOnlyWhileFilesAreCheckedOrUpdated)
{
    struct Case {
        PatcherState state;
        bool reportPending;
        bool asks;
    };
    const Case cases[] = {
        {PatcherState::Idle, false, false},
        {PatcherState::DownloadingPatchInfo, false, false},
        {PatcherState::UpdatingLauncher, false, false},
        {PatcherState::CheckingFiles, false, true},
        {PatcherState::UpdatingFiles, false, true},
        {PatcherState::UpdatingFiles, true, false},
        {PatcherState::Finished, false, false},
        {PatcherState::DownloadFailed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        w->patcher.state = c.state;
        w->patcher.reportPending = c.reportPending;
        w->running = true;
        w->windowProc({WindowEventType::CloseRequest});
        EXPECT_EQ(w->running, c.asks);
        EXPECT_EQ(w->closeQuestion, c.asks);
        EXPECT_EQ(w->currentView(), c.asks ? View::Closing : View::Main);
        if (c.asks) {
            // Asked once; another request changes nothing.
            w->windowProc({WindowEventType::CloseRequest});
            EXPECT_TRUE(w->running);
            w->windowProc({WindowEventType::Destroyed});
            EXPECT_FALSE(w->running);
        }
        w->closeQuestion = w->overlayVisible = false;
    }
    w->patcher.reportPending = false;
}

TEST_F(WindowInput, ExposeRepaintsTheWholeWindow)
{
    ASSERT_FALSE(w->updateWindow());
    w->windowProc({WindowEventType::Expose});
    EXPECT_TRUE(w->updateWindow());
    EXPECT_FALSE(w->updateWindow());
}

TEST_F(WindowInput, OtherEventsChangeNothing)
{
    for (WindowEventType type : {WindowEventType::FocusGained, WindowEventType::FocusLost, WindowEventType::Other,
                                 WindowEventType::Activation}) {
        w->windowProc({type, 800, 450});
        EXPECT_TRUE(w->running);
        EXPECT_FALSE(w->updateWindow());
    }
}

TEST_F(WindowInput, ActivationRequestFromAnotherThreadReachesTheWindow)
{
    std::thread([] { platform::NativeWindow::requestActivation(); }).join();
    std::optional<WindowEvent> event;
    for (int i = 0; i < 100 && (!event || event->type != WindowEventType::Activation); ++i)
        event = w->window->waitEvent(10);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, WindowEventType::Activation);
}

TEST_F(WindowInput, WaitEventTimesOutWithoutEvents)
{
    // Drain what window creation queued, then nothing comes.
    while (w->window->waitEvent(0)) {
    }
    EXPECT_FALSE(w->window->waitEvent(5).has_value());
}

} // namespace
} // namespace orvendal
