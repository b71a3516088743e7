#pragma once
// The video system under the window: start-up and what it says about the
// screen and the pointer. All functions run on the window thread, after
// initVideo (except where noted).

#include <cstdint>
#include <string>

namespace orvendal::platform {

// Starts the video system once per process (Windows: COM for the thread and
// GDI+); later calls do nothing. Throws std::runtime_error naming the
// failure ("SDL_Init failed: " + reason, "GdiplusStartup failed: " + status).
// On Linux the driver follows SDL_VIDEODRIVER (tests use "offscreen" or
// "dummy"); without it, a display that cannot be opened is such a failure,
// never SDL's fall-back to a driver that shows nothing.
void initVideo();

// The name by which Linux desktops group this program's windows and find
// its .desktop entry (the X11 WM_CLASS and the Wayland app id); without it
// they go by the executable's file name. Takes effect when given before
// initVideo. Windows names its task-bar entries otherwise and ignores it.
void setDesktopClass(const std::string& name);

// True when windows and boxes appear on a real display (not on SDL's
// offscreen or dummy driver). False before initVideo.
bool hasDisplay();

struct DisplayMetrics {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t refreshRate = 0; // Hz; 0 when the display does not say
    // The display's top-left corner in screen coordinates: another display
    // may lie left of or above the primary one.
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
};

// The primary display: where it lies on the screen and its size (both from
// its bounds), with the size and refresh rate of its current mode where
// that can be read (the bounds' size and 0 Hz otherwise). Every field is 0
// when nothing can be read.
DisplayMetrics primaryDisplayMetrics();

struct GlobalPointer {
    std::int32_t x = 0; // screen pixels
    std::int32_t y = 0;
    bool leftButtonDown = false;
};

// Where the pointer is on the screen and whether the left button is held,
// whatever window the pointer is over.
GlobalPointer globalPointer();

} // namespace orvendal::platform
