#pragma once
// The operating system the program runs on, as a short text for logs and the
// User-Agent: "Linux 6.1.0-18-amd64; x86_64", "Windows NT 10.0; x64".
// Thread-safe.

#include <string>

namespace orvendal::platform {

std::string systemDescription();

} // namespace orvendal::platform
