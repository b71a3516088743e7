#pragma once
// What every transfer backend shares: the box titles and the box text, the
// message for a body over its limit. For the
// backends only; callers see http_transfer.h.

#include "transfer/http_transfer.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvendal {

inline constexpr const char* textTransferBoxTitle = "cURL error - getRemoteTextFile";
inline constexpr const char* fileTransferBoxTitle = "cURL error - downloadBinaryFile";
inline constexpr const char* setupBoxTitle = "cURL error";

// The transfer's message when the transfer itself worked but the status was
// not 200.
inline constexpr const char* noErrorMessage = "No error";

// "The response is larger than the <limit> bytes expected".
std::string overLimitMessage(std::int64_t limit);

// "URL: " + url + "\n\ncURL: " + message + "\nHTTP: " + status.
std::string failureBoxText(const std::string& url, const std::string& message, long status);

// Shows the failure box of a transfer; when `gate` is given and another
// transfer claimed it first, only logs the text. Any thread; blocks until the
// box is closed.
void reportTransferFailure(const char* title, const std::string& url, const std::string& message, long status,
                           FailureBoxGate* gate);

// The same for a box text made by failureBoxText.
void reportTransferFailureText(const char* title, const std::string& text, FailureBoxGate* gate);

// The box for a transfer that could not even be set up (`text` names what
// failed), under the same gate rule.
void reportSetupFailure(const std::string& text, FailureBoxGate* gate);

} // namespace orvendal
