/*
 * Writes one log line, stamped with local time to the millisecond, to the log file and then to
 * standard error.
 */
#include "platform/log.h"

#include "platform/log_file.h"
#include "platform/utf8_codec.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace orvendal::platform {

void logLine(std::string_view utf8Text)
{
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::tm local {};
    ::localtime_r(&tv.tv_sec, &local);
    char stamp[40];
    std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Continues at strftime's terminating zero; 987654 microseconds become ".987 ".
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d ", static_cast<int>(tv.tv_usec / 1000));

    std::string line = stamp;
    utf8::appendLogText(line, utf8Text);
    line.push_back('\n');
    keepInLogFile(line);
    std::size_t done = 0;
    // write may take only part of the line, so the loop goes on from there. An error ends it
    // quietly.
    while (done < line.size()) {
        ssize_t w = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (w <= 0)
            break;
        done += static_cast<std::size_t>(w);
    }
}

} // namespace orvendal::platform
