#include "transfer/transfer_failure.h"

#include "platform/log.h"
#include "platform/message_box.h"


namespace orvendal {

std::string overLimitMessage(std::int64_t limit)
{
    return "The response is larger than the " + std::to_string(limit) + " bytes expected";
}

std::string failureBoxText(const std::string& url, const std::string& message, long status)
{
    return "URL: " + url + "\n\ncURL: " + message + "\nHTTP: " + std::to_string(status);
}

void reportTransferFailure(const char* title, const std::string& url, const std::string& message, long status,
                           FailureBoxGate* gate)
{
    reportTransferFailureText(title, failureBoxText(url, message, status), gate);
}

void reportTransferFailureText(const char* title, const std::string& text, FailureBoxGate* gate)
{
    if (gate && !gate->claim()) {
        platform::logLine(std::string(title) + " (box not shown, an earlier failure showed one): " + text);
        return;
    }
    platform::showMessageBox(title, text, platform::MessageBoxIcon::Error);
}

void reportSetupFailure(const std::string& text, FailureBoxGate* gate)
{
    if (gate && !gate->claim())
        platform::logLine(std::string(setupBoxTitle) + " (box not shown, an earlier failure showed one): " + text);
    else
        platform::showMessageBox(setupBoxTitle, text, platform::MessageBoxIcon::Error);
}

} // namespace orvendal
