#pragma once
// What every transfer backend shares about a failure: the message for a
// status other than 200, the message for a body over its limit, and the
// failure's text. For the transfer layer and for those that show its
// failures (patcher/transfer_boxes.h).

#include <cstdint>
#include <string>

namespace orvendal {

// The transfer's message when the transfer itself worked but the status was
// not 200.
inline constexpr const char* noErrorMessage = "No error";

// "The response is larger than the <limit> bytes expected".
std::string overLimitMessage(std::int64_t limit);

// "URL: " + url + "\n\ncURL: " + message + "\nHTTP: " + status; on Windows
// "WinHTTP: " in place of "cURL: ", the library that failed.
std::string failureText(const std::string& url, const std::string& message, long status);

} // namespace orvendal
