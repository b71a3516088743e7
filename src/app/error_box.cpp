/*
 * Shows a last error box, then ends the process, so callers never get control back.
 */
#include "app/error_box.h"

#include "settings/translation.h"
#include "platform/instance_guard.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace orvendal {

void endWithErrorBox(const std::string& text, platform::InstanceGuard* guard)
{
    // Null when this launcher holds no instance lock.
    if (guard)
        guard->stopListening();
    platform::showMessageBox(std::string(translate("Error!")), text, platform::MessageBoxIcon::None);
    platform::exitProcess(0);
}

} // namespace orvendal
