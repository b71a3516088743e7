#pragma once
// SDL 2 falls back to its offscreen driver when it cannot open the display
// (an X server that is resetting refuses connections for a moment, a
// DISPLAY that names nothing): windows and boxes would then exist where
// nobody sees them, and a box would not even wait for its answer.

#include <optional>
#include <string>

namespace orvendal::platform {

// After SDL's video system started, on the thread that started it: why the
// driver SDL chose shows nothing to anyone although SDL_VIDEODRIVER asked
// for no such driver; nothing when the driver shows windows or was asked for.
std::optional<std::string> unaskedHeadlessDriver();

} // namespace orvendal::platform
