#pragma once
// The log file behind platform/log.h; internal to src/platform.

#include <string>

namespace orvendal::platform {

// Takes one finished log line (time stamp to line feed) into the log file,
// or holds it until startLogFile opens one. Any thread.
void keepInLogFile(const std::string& line);

} // namespace orvendal::platform
