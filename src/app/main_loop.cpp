#include "app/main_loop.h"

#include "platform/log.h"
#include "window/launcher_window.h"

namespace orvendal {

void runMainLoop(LauncherWindow& window)
{
    bool firstFrameShown = false;
    while (window.running) {
        window.tick();
        for (;;) {
            if (window.updateWindow()) {
                // The moment the user sees the launcher, for the support log
                // and start-up measurements.
                if (!firstFrameShown)
                    platform::logLine("First frame shown");
                firstFrameShown = true;
                continue;
            }
            auto event = window.window->waitEvent(window.frameIntervalMs);
            if (!event)
                break;
            window.windowProc(*event);
            if (!window.running)
                break;
        }
    }
}

} // namespace orvendal
