#include "app/main_loop.h"

#include "window/launcher_window.h"

namespace orvendal {

void runMainLoop(LauncherWindow& window)
{
    while (window.running) {
        window.tick();
        for (;;) {
            if (window.updateWindow())
                continue;
            auto event = window.window->waitEvent(window.placement.frameIntervalMs);
            if (!event)
                break;
            window.windowProc(*event);
            if (!window.running)
                break;
        }
    }
}

} // namespace orvendal
