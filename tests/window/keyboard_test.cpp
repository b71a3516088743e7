// Keyboard use through the window procedure of a real (offscreen) window:
// the focus ring's order in each view, clicks by Enter and Space, Escape,
// and the keys that scroll About.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace orvendal {
namespace {

using platform::Key;
using platform::WindowEvent;
using platform::WindowEventType;
using test::TestWindow;

WindowEvent key(Key k, bool shift = false, bool repeat = false)
{
    WindowEvent event{WindowEventType::KeyDown};
    event.key = k;
    event.shift = shift;
    event.repeat = repeat;
    return event;
}

class Keyboard : public testing::Test {
protected:
    void press(Key k, bool shift = false, bool repeat = false) { w->windowProc(key(k, shift, repeat)); }

    // The widgets Tab visits from no focus until it comes round again.
    std::vector<const ImageButton*> ring(bool backwards = false)
    {
        std::vector<const ImageButton*> visited;
        w->focus = nullptr;
        for (int i = 0; i < 20; ++i) {
            press(Key::Tab, backwards);
            if (!visited.empty() && w->focusedWidget() == visited.front())
                break;
            visited.push_back(w->focusedWidget());
        }
        return visited;
    }

    void fillNews(int entries)
    {
        std::wstring text;
        for (int i = 0; i < entries; ++i)
            text += L"Large\nUpper\nLower\nhttps://example.invalid/" + std::to_wstring(i) + L"\n";
        w->patcher.newsText.set(text);
        w->loadNews();
    }

    TestWindow w{{1920, 1080, 60}};
};

TEST_F(Keyboard, TabVisitsTheEnabledWidgetsOfEachViewInReadingOrder)
{
    LauncherWindow& l = *w;
    struct Case {
        const char* view;
        std::function<void()> set;
        std::vector<const ImageButton*> order;
    };
    const Case cases[] = {
        {"main view while a run goes on: Play is disabled", [] {},
         {&l.minimizeButton, &l.menuButton, &l.closeButton}},
        {"main view after a run, with two news entries",
         [&] {
             fillNews(2);
             l.playButton.setDisabled(false, l);
             l.repairButton.setDisabled(false, l);
         },
         {&l.minimizeButton, &l.menuButton, &l.closeButton, &l.newsPanels[0], &l.newsPanels[1], &l.playButton}},
        {"the menu open: its items follow the gear", [&] { l.menuOpen = true; },
         {&l.minimizeButton, &l.menuButton, &l.repairButton, &l.aboutButton, &l.closeButton, &l.newsPanels[0],
          &l.newsPanels[1], &l.playButton}},
        {"a failed run: its next step before Play", [&] { l.nextStep = NextStep::Repair; },
         {&l.minimizeButton, &l.menuButton, &l.repairButton, &l.aboutButton, &l.closeButton, &l.newsPanels[0],
          &l.newsPanels[1], &l.repairStepButton, &l.playButton}},
        {"About", [&] {
             l.menuOpen = false;
             l.overlayVisible = true;
             l.aboutMode = true;
         },
         {&l.continueButton}},
        {"the failed-files report", [&] {
             l.aboutMode = false;
             l.messageMode = true;
         },
         {&l.copyListButton, &l.retryElevatedButton, &l.retryButton, &l.continueAnywayButton}},
        {"the close question, over the report: the answer that loses nothing first",
         [&] { l.closeQuestion = true; }, {&l.keepUpdatingButton, &l.stopButton}},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(ring(), c.order) << c.view;
        std::vector<const ImageButton*> backwards(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(ring(true), backwards) << c.view << ", Shift+Tab";
    }
}

TEST_F(Keyboard, ElevatedReportOffersTwoChoices)
{
    TestWindow elevated({1920, 1080, 60}, true);
    elevated->overlayVisible = true;
    elevated->messageMode = true;
    elevated->windowProc(key(Key::Tab));
    EXPECT_EQ(elevated->focusedWidget(), &elevated->copyListButton);
    elevated->windowProc(key(Key::Tab));
    EXPECT_EQ(elevated->focusedWidget(), &elevated->retryButton);
    elevated->windowProc(key(Key::Tab));
    EXPECT_EQ(elevated->focusedWidget(), &elevated->continueAnywayButton);
    elevated->windowProc(key(Key::Tab));
    EXPECT_EQ(elevated->focusedWidget(), &elevated->copyListButton);
}

TEST_F(Keyboard, EnterAndSpaceClickTheFocusedWidgetOnce)
{
    for (Key k : {Key::Enter, Key::Space}) {
        w->focus = &w->closeButton;
        w->closeButton.takeClick();
        press(k, false, true); // a key held down from before
        EXPECT_FALSE(w->closeButton.clickPending());
        press(k);
        EXPECT_TRUE(w->closeButton.clickPending());
        EXPECT_FALSE(w->playButton.clickPending());
    }
}

TEST_F(Keyboard, EnterWithoutFocusPlaysOnceAPlayIsPossible)
{
    ASSERT_TRUE(w->playButton.disabled());
    press(Key::Enter);
    EXPECT_FALSE(w->playButton.clickPending());
    w->playButton.setDisabled(false, *w);
    press(Key::Space);
    EXPECT_FALSE(w->playButton.clickPending()) << "Space clicks only a focused widget";
    press(Key::Enter);
    EXPECT_TRUE(w->playButton.clickPending());

    // Not from under an overlay.
    w->playButton.takeClick();
    w->overlayVisible = true;
    w->messageMode = true;
    press(Key::Enter);
    EXPECT_FALSE(w->playButton.clickPending());
    EXPECT_FALSE(w->continueAnywayButton.clickPending());
}

TEST_F(Keyboard, EscapeClosesTheMenuAndAboutAndKeepsUpdatingButNeverAnswersTheReport)
{
    w->menuOpen = true;
    w->focus = &w->aboutButton;
    press(Key::Escape);
    EXPECT_FALSE(w->menuOpen);
    EXPECT_EQ(w->focusedWidget(), &w->menuButton) << "the focus goes back where the menu came from";

    w->overlayVisible = true;
    w->aboutMode = true;
    press(Key::Escape);
    EXPECT_TRUE(w->continueButton.clickPending()) << "About closes as by its Continue arrow";

    w->closeQuestion = true;
    press(Key::Escape);
    EXPECT_TRUE(w->keepUpdatingButton.clickPending()) << "the close question is answered with Keep updating";
    EXPECT_FALSE(w->stopButton.clickPending());
    w->closeQuestion = false;

    w->aboutMode = false;
    w->messageMode = true;
    press(Key::Escape);
    for (const ImageButton* answer : {&w->continueAnywayButton, &w->retryButton, &w->retryElevatedButton})
        EXPECT_FALSE(answer->clickPending());
    EXPECT_TRUE(w->overlayVisible);
}

TEST_F(Keyboard, KeysScrollAboutWithinItsRange)
{
    w->overlayVisible = true;
    w->aboutMode = true;
    w->aboutLineCount = 245; // scroll range 0 to 228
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
        press(s.key);
        EXPECT_EQ(w->aboutScroll, s.scroll) << static_cast<int>(s.key);
    }

    // Outside About the same keys scroll nothing.
    w->overlayVisible = false;
    w->aboutMode = false;
    press(Key::End);
    EXPECT_EQ(w->aboutScroll, 0);
}

TEST_F(Keyboard, PointerPressTakesTheFocusAway)
{
    press(Key::Tab);
    ASSERT_NE(w->focusedWidget(), nullptr);
    w->windowProc({WindowEventType::LeftButtonDown, 500, 200});
    EXPECT_EQ(w->focusedWidget(), nullptr);
}

TEST_F(Keyboard, FocusFollowsAViewChange)
{
    // No focus: a new view gives none.
    w->overlayVisible = true;
    w->aboutMode = true;
    w->followFocus();
    EXPECT_EQ(w->focusedWidget(), nullptr);

    // A keyboard user keeps one: About's arrow, then back in the main view the gear.
    w->overlayVisible = false;
    w->aboutMode = false;
    w->menuOpen = true;
    w->focus = &w->aboutButton;
    w->menuOpen = false;
    w->overlayVisible = true;
    w->aboutMode = true;
    w->followFocus();
    EXPECT_EQ(w->focusedWidget(), &w->continueButton);
    w->overlayVisible = false;
    w->aboutMode = false;
    w->followFocus();
    EXPECT_EQ(w->focusedWidget(), &w->menuButton);
}

TEST_F(Keyboard, FocusRingIsDrawnAroundTheWidgetAndItsLabel)
{
    auto brightness = [&](std::int32_t x, std::int32_t y) {
        const platform::Argb p = w->canvas->backBuffer.pixel(x, y);
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    };
    w->statusText.clear();
    w->playButton.setDisabled(false, *w);
    w->paint();
    const auto before = brightness(w->playButton.x(), w->playButton.y() + 60);
    w->focus = &w->playButton;
    w->paint();
    EXPECT_EQ(brightness(w->playButton.x(), w->playButton.y() + 60), 3 * 255) << "ring on Play's left edge";

    // "Continue anyways": the ring takes in the label left of the arrow, and
    // only as much of its box as the text fills.
    w->overlayVisible = true;
    w->messageMode = true;
    w->focus = &w->continueAnywayButton;
    w->paint();
    const platform::RectF ring = w->continueAnywayButton.focusRect(w->canvas->backGraphics, *w->canvas);
    EXPECT_LT(ring.x, 907 - 100) << "the ring reaches round the label";
    EXPECT_GT(ring.x, 600) << "the ring ends where the label's text does";
    EXPECT_EQ(brightness(static_cast<std::int32_t>(ring.x), w->continueAnywayButton.y() + 15), 3 * 255);
    EXPECT_LT(before, 3 * 255);
}

} // namespace
} // namespace orvendal
