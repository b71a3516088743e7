#include "platform/log.h"

#include "platform/log_file.h"
#include "platform/utf8_codec.h"

#include <cstdio>
#include <string>
#include <windows.h>

namespace orvendal::platform {

void logLine(std::string_view utf8Text)
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);

    std::string line = stamp;
    utf8::appendLogText(line, utf8Text);
    line.push_back('\n');
    keepInLogFile(line);
    // Through the C runtime's standard error, which holds its lock for the
    // whole line; a program without a console or redirection has none, and
    // the line goes nowhere.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace orvendal::platform
