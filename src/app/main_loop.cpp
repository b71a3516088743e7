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
            // The tick ended it (Play, an elevated restart): no wait, which
            // might never end while nothing moves.
            if (!window.running())
                break;
            const std::int32_t timeout =
                launcher.idle() ? platform::waitWithoutLimit : window.placement().frameIntervalMs;
            auto event = window.waitEvent(timeout);
            if (!event)
                break;
            window.windowProc(*event);
            if (!window.running())
                break;
        }
    }
}

} // namespace orvendal
