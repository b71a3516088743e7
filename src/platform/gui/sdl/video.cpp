#include "platform/gui/video.h"

#include "platform/gui/sdl/activation_event.h"
#include "platform/gui/sdl/unseen_driver.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvendal::platform {

std::atomic<std::uint32_t>& activationEventType()
{
    static std::atomic<std::uint32_t> type{0};
    return type;
}

namespace {

std::string& desktopClass()
{
    static std::string name;
    return name;
}

bool isHeadless(const char* driver)
{
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

std::optional<std::string> unaskedHeadlessDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!isHeadless(driver) || (asked && *asked))
        return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    return std::string("no display could be opened (DISPLAY ") + (display ? "\"" + std::string(display) + "\"" : "unset") +
           "); SDL fell back to its " + driver + " driver, where nothing is seen";
}

void setDesktopClass(const std::string& name)
{
    desktopClass() = name;
}

void initVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // The first click on an inactive window still reaches the widgets.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Moves outside the window are the tick's business, not the window's.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // A launcher must not keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Frames are composed in memory and copied; a GPU renderer behind the
    // window surface would only add a context to each window.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The process's signals stay with the process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads the window class from these variables while its video
    // system starts. They are set for that moment only, so that the game
    // started later does not inherit them, and never over the user's own.
    std::vector<const char*> setHere;
    if (!desktopClass().empty()) {
        for (const char* variable : {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"}) {
            if (!std::getenv(variable) && ::setenv(variable, desktopClass().c_str(), 1) == 0)
                setHere.push_back(variable);
        }
    }
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    for (const char* variable : setHere)
        ::unsetenv(variable);
    if (started != 0)
        throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
    if (const auto unseen = unaskedHeadlessDriver()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("SDL_Init failed: " + *unseen);
    }
    const Uint32 type = SDL_RegisterEvents(1);
    if (type != static_cast<Uint32>(-1))
        activationEventType().store(type);
}

bool hasDisplay()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !isHeadless(driver);
}

DisplayMetrics primaryDisplayMetrics()
{
    DisplayMetrics metrics;
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        metrics.screenX = bounds.x;
        metrics.screenY = bounds.y;
        metrics.screenWidth = bounds.w;
        metrics.screenHeight = bounds.h;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        metrics.screenWidth = mode.w;
        metrics.screenHeight = mode.h;
        metrics.refreshRate = mode.refresh_rate;
    }
    return metrics;
}

GlobalPointer globalPointer()
{
    int x = 0;
    int y = 0;
    const Uint32 buttons = SDL_GetGlobalMouseState(&x, &y);
    return {x, y, (buttons & SDL_BUTTON_LMASK) != 0};
}

} // namespace orvendal::platform
