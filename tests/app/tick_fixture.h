#pragma once
// The tick tests' common ground: a real launcher window (SDL's offscreen
// driver on Linux, a hidden Win32 window under Wine on Windows) whose runs
// meet an address where nothing listens, and ways to drive it as the main
// loop does.

#include "platform/clock.h"
#include "support/loopback_port.h"
#include "support/temp_dir.h"
#include "window/window_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace orvendal::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr std::int32_t MB = 1048576;

// Waits for the window's patcher thread, answering any report it raises
// meanwhile with stop, so that no test leaves a run behind.
inline void endRun(LauncherWindow& window)
{
    if (!window.patcherThread.joinable())
        return;
    std::atomic<bool> ended{false};
    std::thread answerer([&] {
        while (!ended) {
            if (window.patcher.reportPending) {
                window.patcher.reportContinue = false;
                window.patcher.reportPending = false;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    window.patcherThread.join();
    ended = true;
    answerer.join();
}

// A click at the middle of `button`, through the window procedure.
inline void click(LauncherWindow& window, const ImageButton& button)
{
    const std::int32_t x = button.x + button.width / 2;
    const std::int32_t y = button.y + button.height / 2;
    window.windowProc({platform::WindowEventType::MouseMove, x, y});
    window.windowProc({platform::WindowEventType::LeftButtonDown, x, y});
    window.windowProc({platform::WindowEventType::LeftButtonUp, x, y});
}

// Ticks and paints as the main loop does, until `done` holds; false when it
// does not within `timeout`.
template <typename Predicate>
bool tickUntil(LauncherWindow& window, Predicate done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        window.tick();
        window.updateWindow();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// A window whose runs meet a server address of the test's own where nothing
// listens: each run ends as soon as its attempts are spent, which are tried
// again as the product does, only sooner.
inline TestWindow windowWithoutServer(const ClosedLoopbackPort& port)
{
    return TestWindow(screenForWindowHeight(540), false, [&](LauncherWindowOptions& options) {
        options.patcherEnvironment.deployment.updateHostPrefix = "patch";
        options.patcherEnvironment.deployment.updateDomainSuffix = ".localhost:" + std::to_string(port.port());
        options.patcherEnvironment.transfer.firstRetryDelayMs = 20;
    });
}

class Tick : public ::testing::Test {
protected:
    Tick() : window(windowWithoutServer(closedPort)) {}

    ~Tick() override { endRun(*window); }

    Patcher& patcher() { return window->patcher; }

    // A phase that shows per-file progress.
    void showProgress(PatcherState state, const std::wstring& file, std::int32_t progress, std::int32_t maximum)
    {
        patcher().statusMessage.set(L"");
        patcher().state = state;
        patcher().currentFile.set(file);
        patcher().fileProgress = progress;
        patcher().fileProgressMax = maximum;
    }

    static bool sameRect(const ProgressBar& bar, const platform::Rect& rect)
    {
        return bar.left == rect.left && bar.top == rect.top && bar.right == rect.right && bar.bottom == rect.bottom;
    }

    ClosedLoopbackPort closedPort;
    TestWindow window;
};

} // namespace orvendal::test
