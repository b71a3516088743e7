#pragma once
// Drives a launcher window as a player does: the pointer and the keys reach
// it through its window procedure, as the system delivers them. What the
// window shows is read through its own queries (inputView, focusedWidget,
// statusText, fileBar, ...).

#include <cstdint>
#include <initializer_list>

#include "window/launcher_window.h"

namespace orvendal::test {

class WindowDriver {
public:
    explicit WindowDriver(LauncherWindow& window) : window_(window) {}

    void moveTo(std::int32_t x, std::int32_t y) { send(platform::WindowEventType::MouseMove, x, y); }
    void press(std::int32_t x, std::int32_t y) { send(platform::WindowEventType::LeftButtonDown, x, y); }
    void release(std::int32_t x, std::int32_t y) { send(platform::WindowEventType::LeftButtonUp, x, y); }
    // Move there, press, release.
    void click(std::int32_t x, std::int32_t y)
    {
        moveTo(x, y);
        press(x, y);
        release(x, y);
    }
    // At the middle of the widget's picture.
    void click(WidgetId widget) { click(centreX(widget), centreY(widget)); }
    void hover(WidgetId widget) { moveTo(centreX(widget), centreY(widget)); }
    // The pointer leaves the window (the tick notices it there).
    void moveOutside() { moveTo(-1, -1); }
    // One wheel message; a positive delta turns away from the player (up).
    void wheel(std::int32_t delta, std::int32_t x = 500, std::int32_t y = 200)
    {
        platform::WindowEvent event{platform::WindowEventType::MouseWheel, x, y, delta};
        window_.windowProc(event);
    }
    void key(platform::Key key, bool shift = false, bool repeat = false)
    {
        platform::WindowEvent event{platform::WindowEventType::KeyDown};
        event.key = key;
        event.shift = shift;
        event.repeat = repeat;
        window_.windowProc(event);
    }
    // Keys typed one after another, faster than any tick.
    void type(std::initializer_list<platform::Key> keys)
    {
        for (platform::Key k : keys)
            key(k);
    }
    // The desktop's close (Alt+F4, the task bar).
    void askToClose() { send(platform::WindowEventType::CloseRequest, 0, 0); }

    std::int32_t centreX(WidgetId widget) const
    {
        const ImageButton& w = window_.widget(widget);
        return w.x() + w.width() / 2;
    }
    std::int32_t centreY(WidgetId widget) const
    {
        const ImageButton& w = window_.widget(widget);
        return w.y() + w.height() / 2;
    }

private:
    void send(platform::WindowEventType type, std::int32_t x, std::int32_t y)
    {
        window_.windowProc({type, x, y});
    }

    LauncherWindow& window_;
};

} // namespace orvendal::test
