#pragma once
// The system's own text for an error code. Any thread.

#include <string>
#include <windows.h>

namespace orvendal::winhttp {

// The message for `code` (a system, WinHTTP or certificate error) followed
// by the code itself, e.g. "The operation timed out (12002)" (certificate
// errors in hexadecimal). When the system has no text: "Error 12002".
std::string systemMessage(DWORD code);

} // namespace orvendal::winhttp
