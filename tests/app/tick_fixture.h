#pragma once
// The tick tests' common ground: a real Launcher (its window on SDL's
// offscreen driver on Linux, a hidden Win32 window under Wine on Windows)
// whose runs meet an address where nothing listens, a clock the test moves,
// and ways to drive it as the main loop and a player do.

#include "app/launcher.h"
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
#include <memory>
#include <optional>
#include <thread>

namespace orvendal::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr std::int32_t MB = 1048576;

// A launcher with a program directory of its own, hidden, and a clock that
// stands still until the test moves it (the real one when `realClock`).
struct TestLauncher {
    TempDir programDirectory;
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'000'000);
    std::unique_ptr<Launcher> launcher;
    std::optional<WindowDriver> player;

    // `adjust` may change the options before the launcher is made.
    explicit TestLauncher(platform::DisplayMetrics display, bool elevated = false,
                          const std::function<void(LauncherOptions&)>& adjust = {}, bool realClock = false)
    {
        LauncherOptions options;
        options.window = testWindowOptions(display, elevated);
        options.patcherEnvironment.programDirectory = programDirectory.wide();
        options.patcherEnvironment.launcherPath = programDirectory.wide() + L"/orvendal";
        if (!realClock)
            options.clock = [now = now] { return now->load(); };
        if (adjust)
            adjust(options);
        launcher = std::make_unique<Launcher>(std::move(options));
        player.emplace(launcher->window());
    }

    Launcher* operator->() { return launcher.get(); }
    Launcher& operator*() { return *launcher; }
    LauncherWindow& window() { return launcher->window(); }
    Patcher& patcher() { return launcher->patcher(); }
    void advance(std::chrono::milliseconds by) { *now += by.count(); }
};

// Waits for the launcher's patcher thread, answering any report it raises
// meanwhile with stop, so that no test leaves a run behind.
inline void endRun(Launcher& launcher)
{
    std::atomic<bool> ended{false};
    std::thread answerer([&] {
        while (!ended) {
            if (launcher.patcher().reportPending) {
                launcher.patcher().reportContinue = false;
                launcher.patcher().reportPending = false;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    launcher.joinPatcherThread();
    ended = true;
    answerer.join();
}

// Ticks and paints as the main loop does, until `done` holds; false when it
// does not within `timeout`.
template <typename Predicate>
bool tickUntil(Launcher& launcher, Predicate done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        launcher.tick();
        launcher.window().updateWindow();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// A launcher whose runs meet a server address of the test's own where
// nothing listens: each run ends at once.
inline void withoutServer(LauncherOptions& options, const ClosedLoopbackPort& port)
{
    options.patcherEnvironment.deployment.updateHostPrefix = "patch";
    options.patcherEnvironment.deployment.updateDomainSuffix = ".localhost:" + std::to_string(port.port());
    options.patcherEnvironment.transfer.firstRetryDelayMs = 20;
    options.patcherEnvironment.transfer.connectionWaitMs = 0;
}

class Tick : public ::testing::Test {
protected:
    Tick()
        : launcher(screenForWindowHeight(540), false, [&](LauncherOptions& options) { withoutServer(options, closedPort); })
    {
    }

    ~Tick() override { endRun(*launcher); }

    Patcher& patcher() { return launcher.patcher(); }
    LauncherWindow& window() { return launcher.window(); }
    WindowDriver& player() { return *launcher.player; }
    void tick() { launcher->tick(); }

    // A phase that shows per-file progress.
    void showProgress(PatcherState state, const std::wstring& file, std::int64_t progress, std::int64_t maximum)
    {
        patcher().statusMessage.set(L"");
        patcher().state = state;
        patcher().currentFile.set(file);
        patcher().fileProgress = progress;
        patcher().fileProgressMax = maximum;
    }

    ClosedLoopbackPort closedPort;
    TestLauncher launcher;
};

} // namespace orvendal::test
