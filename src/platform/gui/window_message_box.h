#pragma once
// Error boxes as real dialogs while a display is there.

#include <optional>

namespace orvendal::platform {

// Installs a message-box presenter (platform/message_box.h) that shows
// each box as a dialog when hasDisplay(); without a display it adds nothing
// to the logged text. Call after initVideo, on the window thread; the boxes
// themselves may then be shown from any thread.
// Each box that the user closed with its button is logged as this text
// followed by the box's title.
void installWindowMessageBoxes();
inline constexpr const char* messageBoxAnsweredLine = "Message box answered: ";

// Linux: a box is shown by a start of the launcher's own executable (a box
// from a forked copy of a busy process can hang), which ends with the
// launcher. Call first in the entry point with argv[0]: when this process
// was started by a launcher to show a box, shows it and returns the exit
// code (0: a button was pressed); otherwise nullopt and nothing happened.
std::optional<int> runAsMessageBoxProcess(const char* programName);

} // namespace orvendal::platform
