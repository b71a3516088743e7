#pragma once
// How a launcher knows that its own self-update started it: the update
// marks the environment of the launcher it starts. Such a launcher does not
// update itself again in that start, so that a published launcher older
// than the launcher_version published with it costs one restart, never a
// loop. The mark is passed on to nothing the marked launcher starts.

namespace orvendal {

// Whether this process was started by a self-update; from then on the
// programs it starts are unmarked. Main thread, once, at start.
bool takeSelfUpdateMark();

// Marks the programs this process starts from now on as started by its
// self-update, or (false) no longer. Patcher thread.
void markStartsAsSelfUpdate(bool marked);

} // namespace orvendal
