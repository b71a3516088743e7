#include "platform/gui/window_message_box.h"

#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

#include <windows.h>

namespace orvendal::platform {

void installWindowMessageBoxes()
{
    setMessageBoxPresenter([](const std::string& title, const std::string& text, MessageBoxIcon icon) {
        const std::wstring wideTitle = fromUtf8(title);
        const std::wstring wideText = fromUtf8(text);
        // No owner: a box from the patcher thread blocks only that thread.
        if (::MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
                          MB_OK | (icon == MessageBoxIcon::Error ? MB_ICONERROR : 0)) == IDOK)
            logLine(messageBoxAnsweredLine + title);
    });
}

} // namespace orvendal::platform
