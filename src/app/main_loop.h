#pragma once
// The launcher's message loop.

namespace orvendal {

class Launcher;

// Runs the tick, then serves window events (painting pending rectangles
// first: a paint counts as an event) and ticks again only when a whole
// frameIntervalMs passes without one. While nothing can change without an
// event (Launcher::idle) it waits for the next event without a timer, and
// ticks only once events have made a change possible. Returns when the
// window's running() is false: after the tick ended it, or right after the
// event that closed the window. Window thread. Exceptions from the tick or
// the window pass through.
void runMainLoop(Launcher& launcher);

} // namespace orvendal
