#include "platform/gui/window_message_box.h"

#include "platform/gui/video.h"
#include "platform/message_box.h"

#include <SDL.h>

namespace orvendal::platform {

void installWindowMessageBoxes()
{
    if (!hasDisplay())
        return;
    setMessageBoxPresenter([](const std::string& title, const std::string& text, MessageBoxIcon icon) {
        // A box that cannot be shown has still been logged by showMessageBox.
        SDL_ShowSimpleMessageBox(icon == MessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR : 0, title.c_str(), text.c_str(),
                                 nullptr);
    });
}

} // namespace orvendal::platform
