#pragma once
// Error boxes as real dialogs while a display is there.

#include <optional>

namespace orvendal::platform {

// Installs a message-box presenter (platform/message_box.h) that shows
// each box as a dialog when hasDisplay(); without a display it adds nothing
// to the logged text. Call after initVideo, on the window thread; the boxes
// themselves may then be shown from any thread.
void installWindowMessageBoxes();

// Linux: a box is shown by a start of the launcher's own executable (a box
// from a forked copy of a busy process can hang). Call first in the entry
// point: when this process was started to show a box, shows it and returns
// the exit code; otherwise nullopt and nothing happened.
std::optional<int> runAsMessageBoxProcess();

} // namespace orvendal::platform
