// Keyboard use through the window procedure of a real (offscreen) window:
// the focus ring's order in each view, clicks by Enter and Space, Escape,
// the arrows in the menu and in About, and keys typed faster than the tick.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::Key;
using platform::WindowEventType;
using test::TestWindow;

class Keyboard : public testing::Test {
protected:
    void press(Key k, bool shift = false, bool repeat = false) { w.player.key(k, shift, repeat); }

    // The widgets Tab visits from no focus until it comes round again (a
    // pointer press takes the focus away).
    std::vector<WidgetId> ring(bool backwards = false)
    {
        w.player.press(500, 200);
        std::vector<WidgetId> visited;
        for (int i = 0; i < 20; ++i) {
            press(Key::Tab, backwards);
            const std::optional<WidgetId> focused = w->focusedWidget();
            if (!focused || (!visited.empty() && *focused == visited.front()))
                break;
            visited.push_back(*focused);
        }
        return visited;
    }

    void fillNews(int entries)
    {
        std::wstring text;
        for (int i = 0; i < entries; ++i)
            text += L"Large\nUpper\nLower\nhttps://example.invalid/" + std::to_wstring(i) + L"\n";
        w->showNews(text);
    }

    // What the tick does with the clicks of the view shown, in a test that
    // has no Launcher: the clicks are taken and the keys behind them served.
    std::vector<WidgetId> tick()
    {
        std::vector<WidgetId> clicks;
        if (w->views().overlayShown()) {
            if (std::optional<WidgetId> click = w->takeClick())
                clicks.push_back(*click);
        } else {
            clicks = w->takeClicks();
        }
        for (WidgetId click : clicks)
            if (click == WidgetId::Menu)
                w->toggleMenu();
            else if (click == WidgetId::About)
                w->openAbout();
            else if (click == WidgetId::Continue)
                w->closeAbout();
        w->serveHeldKeys();
        return clicks;
    }

    TestWindow w{{1920, 1080, 60}};
};

TEST_F(Keyboard, TabVisitsTheEnabledWidgetsOfEachViewInReadingOrder)
{
    using W = WidgetId;
    LauncherWindow& l = *w;
    struct Case {
        const char* view;
        std::function<void()> set;
        std::vector<WidgetId> order;
    };
    const Case cases[] = {
        {"main view while a run goes on: Play is disabled", [] {}, {W::Minimize, W::Menu, W::Close}},
        {"main view after a run, with two news entries",
         [&] {
             fillNews(2);
             l.showRunEnded(NextStep::None);
         },
         {W::Minimize, W::Menu, W::Close, W::News1, W::News2, W::Play}},
        {"the menu open: its items follow the gear", [&] { l.toggleMenu(); },
         {W::Minimize, W::Menu, W::Repair, W::About, W::SpeedLimit, W::Close, W::News1, W::News2, W::Play}},
        {"a failed run: its next step before Play", [&] { l.showRunEnded(NextStep::Repair); },
         {W::Minimize, W::Menu, W::Repair, W::About, W::SpeedLimit, W::Close, W::News1, W::News2, W::RepairStep, W::Play}},
        {"About", [&] { l.openAbout(); }, {W::Continue}},
        {"the failed-files report", [&] {
             l.closeAbout();
             l.showReport(L"Following files could not be checked:\n");
         },
         {W::CopyList, W::TryAgainElevated, W::TryAgain, W::ContinueAnyway}},
        {"the close question, over the report: the answer that loses nothing first", [&] { l.askToClose(); },
         {W::KeepUpdating, W::Stop}},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(ring(), c.order) << c.view;
        std::vector<WidgetId> backwards(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(ring(true), backwards) << c.view << ", Shift+Tab";
    }
}

TEST_F(Keyboard, ElevatedReportOffersTwoChoices)
{
    TestWindow elevated({1920, 1080, 60}, true);
    elevated->showReport(L"Following files could not be checked:\n");
    for (WidgetId expected : {WidgetId::CopyList, WidgetId::TryAgain, WidgetId::ContinueAnyway, WidgetId::CopyList}) {
        elevated.player.key(Key::Tab);
        EXPECT_EQ(elevated->focusedWidget(), expected);
    }
}

TEST_F(Keyboard, EnterAndSpaceClickTheFocusedWidgetOnce)
{
    for (Key k : {Key::Enter, Key::Space}) {
        w.player.press(500, 200);
        press(Key::Tab);
        press(Key::Tab);
        press(Key::Tab);
        ASSERT_EQ(w->focusedWidget(), WidgetId::Close);
        press(k, false, true); // a key held down from before
        EXPECT_EQ(w->takeClicks(), std::vector<WidgetId>{});
        press(k);
        EXPECT_EQ(w->takeClicks(), std::vector<WidgetId>{WidgetId::Close});
    }
}

TEST_F(Keyboard, EnterWithoutFocusPlaysOnceAPlayIsPossible)
{
    ASSERT_TRUE(w->widget(WidgetId::Play).disabled());
    press(Key::Enter);
    EXPECT_FALSE(w->widget(WidgetId::Play).clickPending());
    w->showRunEnded(NextStep::None);
    press(Key::Space);
    EXPECT_FALSE(w->widget(WidgetId::Play).clickPending()) << "Space clicks only a focused widget";
    press(Key::Enter);
    EXPECT_EQ(w->takeClicks(), std::vector<WidgetId>{WidgetId::Play});

    // Not from under an overlay.
    w->showReport(L"Following files could not be checked:\n");
    press(Key::Enter);
    EXPECT_FALSE(w->widget(WidgetId::Play).clickPending());
    EXPECT_FALSE(w->widget(WidgetId::ContinueAnyway).clickPending());
}

TEST_F(Keyboard, EscapeClosesTheMenuAndAboutAndKeepsUpdatingButNeverAnswersTheReport)
{
    w->toggleMenu();
    press(Key::Tab);
    press(Key::Tab);
    press(Key::Tab);
    ASSERT_EQ(w->focusedWidget(), WidgetId::About);
    press(Key::Escape);
    EXPECT_FALSE(w->menuOpen());
    EXPECT_EQ(w->focusedWidget(), WidgetId::Menu) << "while a run goes on the focus goes back to the gear";

    w->openAbout();
    press(Key::Escape);
    EXPECT_EQ(w->takeClick(), WidgetId::Continue) << "About closes as by its Continue arrow";

    w->askToClose();
    press(Key::Escape);
    EXPECT_EQ(w->takeClick(), WidgetId::KeepUpdating) << "the close question is answered with Keep updating";
    w->closeOverlays();

    w->showReport(L"Following files could not be checked:\n");
    press(Key::Escape);
    EXPECT_EQ(w->takeClick(), std::nullopt);
    EXPECT_EQ(w->inputView(), View::Report);
}

// Back in the main view, the focus goes where the player most likely goes
// next, not back to the gear.
TEST_F(Keyboard, FocusFollowsAViewChangeToTheLikelyNextStep)
{
    // No focus: a new view gives none.
    w->openAbout();
    EXPECT_EQ(w->focusedWidget(), std::nullopt);
    w->closeAbout();

    struct Case {
        const char* what;
        NextStep offered; // after the run, or None while it goes on
        bool runEnded;
        WidgetId next;
    };
    const Case cases[] = {
        {"a run goes on: the gear, where About came from", NextStep::None, false, WidgetId::Menu},
        {"after a good run: Play", NextStep::None, true, WidgetId::Play},
        {"after a failed run: the repair it offers", NextStep::Repair, true, WidgetId::RepairStep},
        {"the server unreachable: trying again", NextStep::RunAgain, true, WidgetId::RunAgainStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runEnded)
            w->showRunEnded(c.offered);
        else
            w->showRunStarted(false);
        w->toggleMenu();
        w.player.press(500, 200);
        w.player.release(500, 200); // closes the menu and takes the focus away
        w->toggleMenu();
        press(Key::Down);
        ASSERT_TRUE(w->focusedWidget() == WidgetId::Repair || w->focusedWidget() == WidgetId::About);
        // Into About: its arrow; out again: the next step.
        w->openAbout();
        EXPECT_EQ(w->focusedWidget(), WidgetId::Continue);
        w->closeAbout();
        EXPECT_EQ(w->focusedWidget(), c.next);

        // The menu closed by Escape from one of its items: the same.
        w->toggleMenu();
        w.player.key(Key::Down);
        ASSERT_TRUE(w->focusedWidget() == WidgetId::Repair || w->focusedWidget() == WidgetId::About);
        press(Key::Escape);
        EXPECT_EQ(w->focusedWidget(), c.next);
    }
}

TEST_F(Keyboard, ArrowsMoveThroughTheMenusItems)
{
    w->showRunEnded(NextStep::None);
    w->toggleMenu();
    // From anywhere else Down goes to the first item, Up to the last.
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), WidgetId::Repair);
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), WidgetId::About);
    // Pause is offered only while an update runs.
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), WidgetId::SpeedLimit);
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), WidgetId::SpeedLimit) << "the last item stays";
    w->showPauseItem(true, false);
    press(Key::Up);
    EXPECT_EQ(w->focusedWidget(), WidgetId::PauseResume);
    press(Key::Up);
    press(Key::Up);
    press(Key::Up);
    EXPECT_EQ(w->focusedWidget(), WidgetId::Menu) << "up to the gear";
    w->showPauseItem(false, false);
    press(Key::Up);
    EXPECT_EQ(w->focusedWidget(), WidgetId::Menu);

    // A disabled item is passed over, as Tab does.
    w->showRunStarted(true);
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), WidgetId::About);
    w.player.press(500, 200);
    w.player.release(500, 200);
    w->toggleMenu();
    press(Key::Up);
    EXPECT_EQ(w->focusedWidget(), WidgetId::SpeedLimit);

    // With the menu closed the arrows move nothing.
    w->closeMenu();
    w.player.press(500, 200);
    press(Key::Down);
    EXPECT_EQ(w->focusedWidget(), std::nullopt);
}

// Keys typed faster than the tick act on the view the player saw coming:
// Enter on the gear, then Tab, Tab and Enter, opens About (and never the news
// link that Tab, Tab would reach in the view without the menu).
TEST_F(Keyboard, KeysTypedBeforeTheTickActOnTheViewTheirClickLeadsTo)
{
    fillNews(2);
    w->showRunEnded(NextStep::None);
    press(Key::Tab);
    press(Key::Tab);
    ASSERT_EQ(w->focusedWidget(), WidgetId::Menu);

    w.player.type({Key::Enter, Key::Tab, Key::Tab, Key::Enter});
    EXPECT_EQ(w->focusedWidget(), WidgetId::Menu) << "the Tabs waited for the menu to open";
    EXPECT_FALSE(w->atRest()) << "keys wait";
    EXPECT_EQ(tick(), std::vector<WidgetId>{WidgetId::Menu});
    EXPECT_TRUE(w->menuOpen());
    EXPECT_EQ(w->focusedWidget(), WidgetId::About);
    EXPECT_EQ(tick(), std::vector<WidgetId>{WidgetId::About});
    EXPECT_EQ(w->inputView(), View::About);
    EXPECT_EQ(tick(), std::vector<WidgetId>{});
    EXPECT_TRUE(w->atRest());

    // Escape and the keys after it: back in the main view.
    w.player.type({Key::Escape, Key::Tab});
    EXPECT_EQ(tick(), std::vector<WidgetId>{WidgetId::Continue});
    EXPECT_EQ(w->inputView(), View::Main);
    EXPECT_EQ(w->focusedWidget(), WidgetId::Minimize) << "Tab from Play comes round to the first widget";
}

TEST_F(Keyboard, KeysScrollAboutWithinItsRange)
{
    TestWindow about({1920, 1080, 60}, false, [](LauncherWindowOptions& options) {
        for (int i = 1; i <= 245; ++i)
            options.aboutText += L"line " + std::to_wstring(i) + L"\n";
    });
    about->openAbout();
    about->paint(); // counts the lines: scroll range 0 to 228
    ASSERT_EQ(about->aboutScrollLimit(), 228);
    struct Step {
        Key key;
        std::int32_t scroll;
    };
    const Step steps[] = {
        {Key::Up, 0},         {Key::Down, 1},      {Key::Down, 2},      {Key::PageDown, 18},
        {Key::PageUp, 2},     {Key::PageUp, 0},    {Key::End, 228},     {Key::Down, 228},
        {Key::PageDown, 228}, {Key::Up, 227},      {Key::Home, 0},
    };
    for (const Step& s : steps) {
        about.player.key(s.key);
        EXPECT_EQ(about->aboutScroll(), s.scroll) << static_cast<int>(s.key);
    }

    // Outside About the same keys scroll nothing.
    about->closeAbout();
    about.player.key(Key::End);
    EXPECT_EQ(about->aboutScroll(), 0);
}

TEST_F(Keyboard, PointerPressTakesTheFocusAway)
{
    press(Key::Tab);
    ASSERT_NE(w->focusedWidget(), std::nullopt);
    w.player.press(500, 200);
    EXPECT_EQ(w->focusedWidget(), std::nullopt);
    EXPECT_EQ(w->focusRing(), std::nullopt);
}

TEST_F(Keyboard, FocusRingIsDrawnAroundTheWidgetAndItsLabel)
{
    auto brightness = [&](std::int32_t x, std::int32_t y) {
        const platform::Argb p = w->frame().pixel(x, y);
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    };
    const ImageButton& play = w->widget(WidgetId::Play);
    w->showStatus(L"");
    w->showRunEnded(NextStep::None);
    w->paint();
    const auto before = brightness(play.x(), play.y() + 60);
    press(Key::Tab, true); // Shift+Tab: the last widget, Play
    ASSERT_EQ(w->focusedWidget(), WidgetId::Play);
    w->paint();
    EXPECT_EQ(brightness(play.x(), play.y() + 60), 3 * 255) << "ring on Play's left edge";

    // "Continue anyways": the ring takes in the label left of the arrow, and
    // only as much of its box as the text fills.
    w->showReport(L"Following files could not be checked:\n");
    press(Key::Tab, true);
    ASSERT_EQ(w->focusedWidget(), WidgetId::ContinueAnyway);
    w->paint();
    const std::optional<platform::RectF> ring = w->focusRing();
    ASSERT_TRUE(ring.has_value());
    EXPECT_LT(ring->x, 907 - 100) << "the ring reaches round the label";
    EXPECT_GT(ring->x, 600) << "the ring ends where the label's text does";
    EXPECT_EQ(brightness(static_cast<std::int32_t>(ring->x), w->widget(WidgetId::ContinueAnyway).y() + 15), 3 * 255);
    EXPECT_LT(before, 3 * 255);
}

} // namespace
} // namespace orvendal
