/*
 * Turns two counters and their totals into one status text on stderr, redrawn or appended
 * according to what stderr is.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace orvendal::publish {

std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// Descriptor 2 is stderr. lastPrint_ starts at construction, so a log gets its first line from
// show() after two seconds at the earliest.
ProgressLine::ProgressLine(std::string label, std::uint64_t filesTotal, std::uint64_t bytesTotal)
    : label_(std::move(label)), filesTotal_(filesTotal), bytesTotal_(bytesTotal), terminal_(::isatty(2) == 1),
      lastPrint_(std::chrono::steady_clock::now())
{
}

void ProgressLine::show()
{
    auto now = std::chrono::steady_clock::now();
    if (!terminal_ && now - lastPrint_ < std::chrono::seconds(2))
        return;
    lastPrint_ = now;
    print(false);
}

void ProgressLine::finish()
{
    print(true);
}

void ProgressLine::print(bool finalLine)
{
    // The carriage return goes back over the previous text; on a terminal only the final line gets
    // a newline.
    std::fprintf(stderr, "%s%s: %llu/%llu files, %s/%s MB%s", terminal_ ? "\r" : "", label_.c_str(),
                 static_cast<unsigned long long>(filesDone.load()), static_cast<unsigned long long>(filesTotal_),
                 megabytes(bytesDone.load()).c_str(), megabytes(bytesTotal_).c_str(),
                 terminal_ && !finalLine ? "" : "\n");
    std::fflush(stderr);
}

} // namespace orvendal::publish
