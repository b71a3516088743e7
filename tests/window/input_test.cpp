// Pointer events through the window procedure of a real (offscreen) window.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::WindowEvent;
using platform::WindowEventType;
using test::TestWindow;

// Feeds pointer, close, expose and activation events to a live launcher window and checks what
// they change: pending clicks, the menu, the view that takes input, the cursor and the running
// state. The fixture's display of 1920 by 1080 gives a window of 960 by 540, and the coordinates
// below are pixels in it. A click just marks its widget as pending; the tests read that mark with
// clickPending() or collect it with takeClick() and takeClicks(). Play and Repair start disabled,
// so tests that need them live call showRunEnded() first.
class WindowInput : public testing::Test {
protected:
    // Toggles only a closed menu, because a second toggle would shut one that an earlier case left
    // open.
    void openMenu()
    {
        if (!w->menuOpen())
            w->toggleMenu();
    }

    TestWindow w{{1920, 1080, 60}};
    // Refers into w, so w has to stay declared above it: members are initialised in declaration
    // order.
    test::WindowDriver& player = w.player;
};

TEST_F(WindowInput, ReleaseOutsideTheMenuClosesIt)
{
    // Polygon (916, 40), (931, 55), (946, 55), (946, 115), (706, 115), (706, 55), (901, 55).
    struct Case {
        const char* where;
        std::int32_t x, y;
        bool staysOpen;
    };
    // The box spans x 706 to 946 and y 55 to 175, and the pointer rises from its top edge to (916,
    // 40). At y 45 the pointer reaches from 911 to 921, so 940 misses it. The corner (706, 55)
    // counts as inside, the tip does not.
    const Case cases[] = {
        {"box middle", 800, 90, true},
        {"box's top-left corner", 706, 55, true},
        {"pointer triangle", 916, 50, true},
        {"just below the tip", 916, 41, true},
        {"the tip itself", 916, 40, false},
        {"beside the triangle", 940, 45, false},
        {"right of the box", 950, 90, false},
        {"below the box", 800, 176, false},
        {"news area", 100, 100, false},
        {"Play", 800, 450, false},
    };
    for (const Case& c : cases) {
        openMenu();
        player.release(c.x, c.y);
        EXPECT_EQ(w->menuOpen(), c.staysOpen) << c.where;
        EXPECT_EQ(w->views().shows(View::Menu), c.staysOpen) << c.where;
    }
}

TEST_F(WindowInput, ReleaseOnTheGearLeavesTheToggleToTheTick)
{
    openMenu();
    // This point is on the gear but outside the menu's polygon. If the release closed the menu
    // here too, the pending click would toggle it open again at the next tick.
    player.click(910, 10);
    EXPECT_TRUE(w->widget(WidgetId::Menu).clickPending());
    EXPECT_TRUE(w->menuOpen());
}

TEST_F(WindowInput, MenuItemsReactOnlyWhileTheMenuIsOpen)
{
    // Enables Repair, so the missing click below is due to the closed menu and not to a disabled
    // item.
    w->showRunEnded(NextStep::None);
    player.click(720, 70);
    EXPECT_FALSE(w->widget(WidgetId::Repair).clickPending());

    openMenu();
    player.click(720, 70);
    EXPECT_TRUE(w->widget(WidgetId::Repair).clickPending());
    player.click(900, 100); // the About row, on its label
    EXPECT_TRUE(w->widget(WidgetId::About).clickPending());
    EXPECT_TRUE(w->menuOpen());
    EXPECT_EQ(w->takeClicks(), (std::vector<WidgetId>{WidgetId::Repair, WidgetId::About}));
}

TEST_F(WindowInput, DisabledPlayNeverClicks)
{
    ASSERT_TRUE(w->widget(WidgetId::Play).disabled());
    player.click(800, 450);
    EXPECT_FALSE(w->widget(WidgetId::Play).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::Play).hovered());
    w->showRunEnded(NextStep::None);
    player.click(800, 450);
    EXPECT_TRUE(w->widget(WidgetId::Play).clickPending());
}

TEST_F(WindowInput, TitleStripMovesTheWindowLeftOfMinimise)
{
    struct Case {
        bool overlay;
        std::int32_t x, y;
        bool drags;
    };
    // The strip is 30 pixels high, so y 29 is its last row. Minimise starts at x 870, which makes
    // 869 the last column that drags while no overlay is shown.
    const Case cases[] = {
        {false, 0, 0, true},    {false, 869, 29, true},  // left of minimise, in the strip
        {false, 870, 10, false}, {false, 935, 10, false}, // on the title-strip buttons
        {false, 100, 30, false},                          // below the strip
        {true, 870, 10, true},  {true, 959, 29, true},   // an overlay: the whole width
        {true, 100, 30, false},
    };
    for (const Case& c : cases) {
        if (c.overlay)
            w->openAbout();
        else
            w->closeAbout();
        EXPECT_EQ(w->isCaptionDragPoint(c.x, c.y), c.drags) << c.x << "," << c.y << " overlay " << c.overlay;
    }
}

TEST_F(WindowInput, TitleStripButtonsClickWithoutDragging)
{
    player.click(945, 15);
    player.click(885, 15);
    EXPECT_TRUE(w->widget(WidgetId::Close).clickPending());
    EXPECT_TRUE(w->widget(WidgetId::Minimize).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::Menu).clickPending());
}

TEST_F(WindowInput, MessageViewShieldsTheMainView)
{
    // Makes Play clickable, so that the report must be what stops the click on it.
    w->showRunEnded(NextStep::None);
    w->showReport(L"Following files could not be checked:\na.dat (failed to open for checking)\n");
    ASSERT_EQ(w->inputView(), View::Report);
    player.click(800, 450); // Play, under the veil
    player.click(910, 10);  // the gear
    EXPECT_FALSE(w->widget(WidgetId::Play).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::Menu).clickPending());

    // "Continue anyways" is clickable up to 0.18 W (171 pixels) left of its arrow.
    player.click(907 - 171, 510);
    EXPECT_TRUE(w->widget(WidgetId::ContinueAnyway).clickPending());
    player.click(100, 510); // "Try again"
    EXPECT_TRUE(w->widget(WidgetId::TryAgain).clickPending());
    player.click(100, 470);
    EXPECT_TRUE(w->widget(WidgetId::TryAgainElevated).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::Continue).clickPending()); // the About screen's arrow is not live here
    // An overlay answers one click at a time, in focus order.
    EXPECT_EQ(w->takeClick(), WidgetId::TryAgainElevated);
    // The clicks were made in the opposite order, ContinueAnyway first, so the time of a click
    // does not decide.
    EXPECT_EQ(w->takeClick(), WidgetId::TryAgain);
    EXPECT_EQ(w->takeClick(), WidgetId::ContinueAnyway);
    EXPECT_EQ(w->takeClick(), std::nullopt);
}

TEST_F(WindowInput, ContinueLabelIsClickableUpToATenthOfTheWidth)
{
    w->openAbout();
    // A tenth of 960 is 96, and the limit is exclusive: x 811 is just outside, 812 is the first
    // column that counts.
    player.click(907 - 96, 510);
    EXPECT_FALSE(w->widget(WidgetId::Continue).clickPending());
    player.click(907 - 95, 510);
    EXPECT_TRUE(w->widget(WidgetId::Continue).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::ContinueAnyway).clickPending());
}

TEST_F(WindowInput, HandCursorOnlyOverShownNewsPanels)
{
    ASSERT_EQ(w->showNews(L"A\nB\nC\nhttps://example.invalid/a\n"), 1);
    struct Case {
        bool overlay;
        std::int32_t x, y;
        platform::CursorShape shape;
    };
    // The second panel's place covers y 164 to 267, so (100, 200) lies in it, but with one news
    // entry there is nothing to open.
    const Case cases[] = {
        {false, 100, 100, platform::CursorShape::Hand},  // the first panel
        {false, 100, 200, platform::CursorShape::Arrow}, // second panel: hidden
        {false, 500, 200, platform::CursorShape::Arrow},
        {true, 100, 100, platform::CursorShape::Arrow},  // any overlay forces the arrow
    };
    for (const Case& c : cases) {
        // About is not closed again in this loop, so overlay cases have to stay last in the table.
        if (c.overlay)
            w->openAbout();
        player.moveTo(c.x, c.y);
        EXPECT_EQ(w->currentCursor().shape(), c.shape) << c.x << "," << c.y << " overlay " << c.overlay;
    }
}

// Without an owner that decides (the Launcher), a close is at once; the
// close question, once shown, stands over everything until answered, and a
// window the system destroyed ends whatever is shown.
TEST_F(WindowInput, CloseRequestAndTheCloseQuestion)
{
    w->openAbout();
    w->askToClose();
    EXPECT_EQ(w->inputView(), View::CloseQuestion);
    EXPECT_EQ((std::vector<View>(w->views().views().begin(), w->views().views().end())),
              (std::vector<View>{View::Main, View::About, View::CloseQuestion}));
    w->closeCloseQuestion();
    EXPECT_EQ(w->inputView(), View::About);
    w->askToClose();
    w->closeOverlays();
    EXPECT_EQ(w->inputView(), View::Main);

    // Unlike w->askToClose(), which puts up the question, this requests the close itself; with no
    // handler set, the window stops running.
    player.askToClose();
    EXPECT_FALSE(w->running());

    TestWindow destroyed({1920, 1080, 60});
    // The empty handler takes over the decision and does nothing, so the request leaves the window
    // running.
    destroyed->setCloseHandler([] {});
    destroyed.player.askToClose();
    EXPECT_TRUE(destroyed->running());
    destroyed->windowProc({WindowEventType::Destroyed});
    EXPECT_FALSE(destroyed->running());
}

TEST_F(WindowInput, ExposeRepaintsTheWholeWindow)
{
    // With a paint still outstanding, the update after the expose would prove nothing.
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
        EXPECT_TRUE(w->running());
        EXPECT_FALSE(w->updateWindow());
    }
}

TEST_F(WindowInput, ActivationRequestFromAnotherThreadReachesTheWindow)
{
    std::thread([] { platform::NativeWindow::requestActivation(); }).join();
    std::optional<WindowEvent> event;
    // Skips other events and empty waits; 100 waits of 10 ms give the request about a second to
    // arrive.
    for (int i = 0; i < 100 && (!event || event->type != WindowEventType::Activation); ++i)
        event = w->waitEvent(10);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, WindowEventType::Activation);
}

TEST_F(WindowInput, WaitEventTimesOutWithoutEvents)
{
    // Drain what window creation queued, then nothing comes.
    while (w->waitEvent(0)) {
    }
    EXPECT_FALSE(w->waitEvent(5).has_value());
}

// The idle main loop's wait: no timer ends it, an event from another thread
// does (a second start asking this window to come forward).
TEST_F(WindowInput, WaitWithoutLimitEndsWithTheNextEvent)
{
    // An event left over from window creation would end the wait below at once and make the
    // measured time too short.
    while (w->waitEvent(0)) {
    }
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::NativeWindow::requestActivation();
    });
    // The clock starts after the thread does, so the wait can measure slightly under 200 ms; the
    // check against 150 ms allows for that.
    const auto start = std::chrono::steady_clock::now();
    std::optional<WindowEvent> event = w->waitEvent(platform::waitWithoutLimit);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Coming forward, the window may first gain the focus.
    for (int i = 0; i < 10 && event && event->type != WindowEventType::Activation; ++i)
        event = w->waitEvent(platform::waitWithoutLimit);
    // Joined before the ASSERT, which returns from the test on failure: destroying a thread that
    // is still joinable ends the process.
    other.join();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, WindowEventType::Activation);
    EXPECT_GE(waited, std::chrono::milliseconds(150)) << "the wait ended before the event came";
}

} // namespace
} // namespace orvendal
