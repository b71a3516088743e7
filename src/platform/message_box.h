#pragma once
// Modal error boxes. The engine shows them through a replaceable presenter so
// that the launcher can use a real dialog, tools and tests plain text. Every
// box text is also logged (platform/log.h).

#include <functional>
#include <string>

namespace orvendal::platform {

enum class MessageBoxIcon { None, Error };

using MessageBoxPresenter = std::function<void(const std::string& title, const std::string& text, MessageBoxIcon)>;

// Shows a box and returns when it is closed. Callable from any thread.
void showMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon);

// Replaces the presenter; an empty function restores the default, which
// writes the box to standard error. Returns the previous presenter.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

} // namespace orvendal::platform
