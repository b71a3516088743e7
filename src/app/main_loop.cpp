#include "app/main_loop.h"

#include "app/launcher.h"

namespace orvendal {

void runMainLoop(Launcher& launcher)
{
    LauncherWindow& window = launcher.window();
    while (window.running()) {
        launcher.tick();
        for (;;) {
            if (window.updateWindow())
                continue;
            auto event = window.waitEvent(window.placement().frameIntervalMs);
            if (!event)
                break;
            window.windowProc(*event);
            if (!window.running())
                break;
        }
    }
}

} // namespace orvendal
