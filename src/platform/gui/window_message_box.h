#pragma once
// Error boxes as real dialogs while a display is there.

namespace orvendal::platform {

// Installs a message-box presenter (platform/message_box.h) that shows
// each box as a dialog when hasDisplay(); without a display it adds nothing
// to the logged text. Call after initVideo, on the window thread; the boxes
// themselves may then be shown from any thread.
void installWindowMessageBoxes();

} // namespace orvendal::platform
