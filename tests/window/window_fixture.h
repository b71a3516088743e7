#pragma once
// A real launcher window, hidden, with every picture and typeface loaded from
// the test executable's own resources: on SDL's offscreen driver on Linux (no
// display needed), as a Win32 window under Wine on Windows (on the Xvfb
// display the test runs with). Tests drive it as a player does, through the
// WindowDriver, and read what it shows through its queries.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "window/launcher_window.h"
#include "window_driver.h"

namespace orvendal::test {

// Selects SDL's offscreen video driver before the video system starts.
inline void useOffscreenVideo()
{
#ifndef _WIN32
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
#endif
}

// The screen on which the window is half as high as the screen.
inline platform::DisplayMetrics screenForWindowHeight(std::int32_t windowHeight)
{
    const std::int32_t screenHeight = windowHeight * 2;
    return {screenHeight * 16 / 9, screenHeight, 60};
}

// Window options for a hidden test window on `display`.
inline LauncherWindowOptions testWindowOptions(platform::DisplayMetrics display, bool elevated = false)
{
    useOffscreenVideo();
    LauncherWindowOptions options;
    options.display = display;
    options.elevated = elevated;
    options.show = false;
    return options;
}

struct TestWindow {
    std::unique_ptr<LauncherWindow> window;
    WindowDriver player;

    // `adjust` may change the options before the window is made.
    explicit TestWindow(platform::DisplayMetrics display, bool elevated = false,
                        const std::function<void(LauncherWindowOptions&)>& adjust = {})
        : window(make(display, elevated, adjust)), player(*window)
    {
    }

    LauncherWindow* operator->() { return window.get(); }
    LauncherWindow& operator*() { return *window; }

private:
    static std::unique_ptr<LauncherWindow> make(platform::DisplayMetrics display, bool elevated,
                                                const std::function<void(LauncherWindowOptions&)>& adjust)
    {
        LauncherWindowOptions options = testWindowOptions(display, elevated);
        if (adjust)
            adjust(options);
        return std::make_unique<LauncherWindow>(std::move(options));
    }
};

// buildDirectory()/screenshots/window, created on first use.
inline std::filesystem::path screenshotDirectory()
{
    std::filesystem::path dir = buildDirectory() / "screenshots" / "window";
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace orvendal::test
