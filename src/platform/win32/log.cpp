#include "platform/log.h"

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
    // A program without a console or redirection has no standard error.
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    std::size_t done = 0;
    while (done < line.size()) {
        DWORD written = 0;
        if (!::WriteFile(error, line.data() + done, static_cast<DWORD>(line.size() - done), &written, nullptr)
            || written == 0)
            break;
        done += written;
    }
}

} // namespace orvendal::platform
