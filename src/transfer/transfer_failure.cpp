#include "transfer/transfer_failure.h"

#include "platform/log.h"
#include "platform/message_box.h"

#include <limits>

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
    const std::string text = failureBoxText(url, message, status);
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

void addClamped(std::atomic<std::int32_t>& total, std::int32_t delta)
{
    std::int32_t current = total.load();
    std::int64_t sum;
    do {
        sum = std::int64_t{current} + delta;
        if (sum > std::numeric_limits<std::int32_t>::max())
            sum = std::numeric_limits<std::int32_t>::max();
        else if (sum < std::numeric_limits<std::int32_t>::min())
            sum = std::numeric_limits<std::int32_t>::min();
    } while (!total.compare_exchange_weak(current, static_cast<std::int32_t>(sum)));
}

} // namespace orvendal
