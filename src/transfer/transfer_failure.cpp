/*
 * Builds the texts that describe a failed transfer, taking the library's name from the backend so
 * that the wording is shared.
 */
#include "transfer/transfer_failure.h"

#include "transfer/http_backend.h"

namespace orvendal {

std::string overLimitMessage(std::int64_t limit)
{
    return "The response is larger than the " + std::to_string(limit) + " bytes expected";
}

std::string failureText(const std::string& url, const std::string& message, long status)
{
    return "URL: " + url + "\n\n" + backend::libraryName() + ": " + message + "\nHTTP: " + std::to_string(status);
}

} // namespace orvendal
