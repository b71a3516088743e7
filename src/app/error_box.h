#pragma once
// The launcher's last-resort error box.

#include <string>

namespace orvendal {

namespace platform {
class InstanceGuard;
}

// Shows `text` in the "Error!" box (no owner, OK, no icon) and, once it is
// closed, ends the process with exit code 0. A `guard` that answers
// activation requests stops answering first: a second start meanwhile must
// tell the user to close this launcher, not hand over to a window that
// nobody serves. Window thread.
[[noreturn]] void endWithErrorBox(const std::string& text, platform::InstanceGuard* guard = nullptr);

} // namespace orvendal
