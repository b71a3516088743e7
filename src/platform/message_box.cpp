/*
 * Logs each box first, then hands it to the presenter installed at that moment, if any; one mutex
 * guards the shared slot.
 */
#include "platform/message_box.h"

#include "platform/log.h"

#include <mutex>
#include <utility>

namespace orvendal::platform {
namespace {

std::mutex presenterMutex;
MessageBoxPresenter& presenterSlot()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

} // namespace

void showMessageBox(const std::string& title, const std::string& text, MessageBoxIcon icon)
{
    logLine(title + ": " + text);
    MessageBoxPresenter presenter;
    {
        // Copied out so the presenter runs unlocked: an open dialog then holds up no other
        // thread's box.
        std::lock_guard lock(presenterMutex);
        presenter = presenterSlot();
    }
    if (presenter)
        presenter(title, text, icon);
}

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard lock(presenterMutex);
    return std::exchange(presenterSlot(), std::move(presenter));
}

} // namespace orvendal::platform
