#include "app/error_box.h"

#include "app/instance_guard.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace orvendal {

void endWithErrorBox(const std::string& text, InstanceGuard* guard)
{
    if (guard)
        guard->stopListening();
    platform::showMessageBox("Error!", text, platform::MessageBoxIcon::None);
    platform::exitProcess(0);
}

} // namespace orvendal
