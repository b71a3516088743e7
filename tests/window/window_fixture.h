#pragma once
// A real launcher window, hidden, with every picture and typeface loaded from
// the test executable's own resources: on SDL's offscreen driver on Linux (no
// display needed), as a Win32 window under Wine on Windows (on the Xvfb
// display the test runs with).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "window/launcher_window.h"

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

struct TestWindow {
    TempDir programDirectory;
    std::unique_ptr<LauncherWindow> window;

    // `adjust` may change the options before the window is made.
    explicit TestWindow(platform::DisplayMetrics display, bool elevated = false,
                        const std::function<void(LauncherWindowOptions&)>& adjust = {})
    {
        useOffscreenVideo();
        LauncherWindowOptions options;
        options.patcherEnvironment.programDirectory = programDirectory.wide();
        options.patcherEnvironment.launcherPath = programDirectory.wide() + L"/orvendal";
        options.display = display;
        options.elevated = elevated;
        options.show = false;
        if (adjust)
            adjust(options);
        window = std::make_unique<LauncherWindow>(std::move(options));
    }

    LauncherWindow* operator->() { return window.get(); }
    LauncherWindow& operator*() { return *window; }
};

// buildDirectory()/screenshots/window, created on first use.
inline std::filesystem::path screenshotDirectory()
{
    std::filesystem::path dir = buildDirectory() / "screenshots" / "window";
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace orvendal::test
