// The main loop on a real Launcher (its window on SDL's offscreen driver),
// fed through SDL's own event queue: events postpone the tick, which runs
// once they pause for a whole frame interval; once nothing can change
// without an event, the loop waits for one and ticks no more meanwhile.

#include "app/main_loop.h"

#include "app/tick_fixture.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace orvendal::test {
namespace {

void push(Uint32 type, std::int32_t x, std::int32_t y)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushClick(const LauncherWindow& window, WidgetId widget)
{
    const ImageButton& button = window.widget(widget);
    const std::int32_t x = button.x() + button.width() / 2;
    const std::int32_t y = button.y() + button.height() / 2;
    push(SDL_MOUSEMOTION, x, y);
    push(SDL_MOUSEBUTTONDOWN, x, y);
    push(SDL_MOUSEBUTTONUP, x, y);
}

void pushQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
}

TEST(MainLoop, EventsPostponeTheTickUntilTheyPause)
{
    // 50 Hz: a frame interval of 20 ms.
    TestLauncher launcher({1920, 1080, 50});
    LauncherWindow& window = launcher.window();
    ASSERT_EQ(window.placement().frameIntervalMs, 20);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // A click on the gear, then the pointer keeps moving until the window is
    // closed: all of it is queued before the loop runs, so no frame interval
    // passes without an event and the click waits for a tick that never came.
    pushClick(window, WidgetId::Menu);
    for (int i = 0; i < 20; ++i)
        push(SDL_MOUSEMOTION, 100 + i, 200);
    pushQuit();
    runMainLoop(*launcher);
    EXPECT_FALSE(window.running());
    EXPECT_TRUE(window.widget(WidgetId::Menu).clickPending());
    EXPECT_FALSE(window.menuOpen());
}

TEST(MainLoop, OnceTheClicksPauseATickServesThemAll)
{
    TestLauncher launcher({1920, 1080, 50});
    LauncherWindow& window = launcher.window();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The gear's click and Close's; only the tick's Close ends the loop.
    pushClick(window, WidgetId::Menu);
    pushClick(window, WidgetId::Close);
    runMainLoop(*launcher);
    EXPECT_FALSE(window.running());
    EXPECT_FALSE(window.widget(WidgetId::Close).clickPending());
    EXPECT_FALSE(window.widget(WidgetId::Menu).clickPending());
}

// Close after a run: the tick ends the loop, which then waits for nothing.
TEST(MainLoop, ATickThatEndsTheLoopEndsItAlsoWhenNothingMoves)
{
    TestLauncher launcher({1920, 1080, 50});
    launcher.patcher().state = PatcherState::Finished;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    pushClick(launcher.window(), WidgetId::Close);
    std::atomic<bool> ended{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !ended; ++i)
            std::this_thread::sleep_for(10ms);
        if (!ended) {
            rescued = true;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    });
    runMainLoop(*launcher);
    ended = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the loop went on waiting after the tick ended it";
    EXPECT_FALSE(launcher.window().running());
}

// A launcher whose run has ended (as the first tick sees), and a stand-in
// for anything that changes without an event: after `quietMs` the patcher's
// status changes, which it would not do with its run over; `event` then
// comes (when given), and the close a little later.
struct AfterTheRun {
    TestLauncher launcher{{1920, 1080, 50}};

    std::wstring run(std::function<void()> event)
    {
        launcher.patcher().state = PatcherState::Finished;
        launcher.patcher().statusMessage.set(L"All files have been checked and are up to date!");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::thread others([&] {
            std::this_thread::sleep_for(200ms);
            launcher.patcher().statusMessage.set(L"Published without an event");
            if (event)
                event();
            std::this_thread::sleep_for(300ms);
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        runMainLoop(*launcher);
        others.join();
        EXPECT_FALSE(launcher.window().running());
        return launcher.window().statusText();
    }
};

TEST(MainLoop, AfterTheRunTheLoopWaitsForAnEventInsteadOfTicking)
{
    AfterTheRun idle;
    EXPECT_EQ(idle.run({}), L"All files have been checked and are up to date!") << "a tick ran while idle";
}

TEST(MainLoop, AnEventThatMakesAChangePossibleBringsTheTickBack)
{
    AfterTheRun idle;
    // The pointer over Play: its leaving the window is for the tick to see.
    const ImageButton& play = idle.launcher.window().widget(WidgetId::Play);
    const std::int32_t x = play.x() + 10;
    const std::int32_t y = play.y() + 10;
    EXPECT_EQ(idle.run([x, y] {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }),
              L"Published without an event");
}

} // namespace
} // namespace orvendal::test
