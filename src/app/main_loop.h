#pragma once
// The launcher's message loop.

namespace orvendal {

class LauncherWindow;

// Runs the tick, then serves window events (painting pending rectangles
// first: a paint counts as an event) and ticks again only when a whole
// frameIntervalMs passes without one. Returns when `running` is false: after
// the tick cleared it, or right after the event that closed the window.
// Window thread. Exceptions from the tick or the window pass through.
void runMainLoop(LauncherWindow& window);

} // namespace orvendal
