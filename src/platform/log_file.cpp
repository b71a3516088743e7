#include "platform/log_file.h"

#include "platform/file_system.h"
#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace orvendal::platform {
namespace {

// Lines logged before the file opens are held up to this much; a program
// that never opens one keeps no more.
constexpr std::size_t heldLimit = 64 * 1024;

std::mutex logFileMutex;
std::FILE* logFile = nullptr;
std::uint64_t logFileBytes = 0;
std::uint64_t logFileLimit = 0;
bool logFileFull = false;
bool holding = true;
std::string held;

// With logFileMutex held.
void writeToLogFile(const std::string& line)
{
    if (!logFile || logFileFull)
        return;
    if (logFileBytes + line.size() > logFileLimit) {
        logFileFull = true;
        // With the time stamp (date and time) of the line that did not fit.
        const std::size_t stamp = line.find(' ', line.find(' ') + 1);
        const std::string last = line.substr(0, stamp == std::string::npos ? 0 : stamp + 1) +
                                 "The log has reached its size limit; later lines are not kept.\n";
        std::fwrite(last.data(), 1, last.size(), logFile);
        std::fflush(logFile);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), logFile);
    std::fflush(logFile);
    logFileBytes += line.size();
}

} // namespace

void keepInLogFile(const std::string& line)
{
    std::lock_guard lock(logFileMutex);
    if (holding) {
        if (held.size() + line.size() <= heldLimit)
            held += line;
        else
            holding = false;
        return;
    }
    writeToLogFile(line);
}

bool startLogFile(std::wstring_view path, std::wstring_view previousPath, std::uint64_t limitBytes)
{
    std::lock_guard lock(logFileMutex);
    const bool wasHolding = holding;
    holding = false;
    removeFile(previousPath);
    // A file still open in another process (the launcher this one replaced,
    // on Windows) may refuse the rename: the two runs then share the file.
    const bool moved = renameFile(path, previousPath);
    logFile = openFile(path, moved ? "w" : "a");
    if (!logFile)
        return false;
    logFileBytes = 0;
    if (!moved) {
        if (const std::optional<std::int64_t> length = fileLength(logFile))
            logFileBytes = static_cast<std::uint64_t>(*length);
    }
    logFileLimit = limitBytes;
    logFileFull = false;
    if (wasHolding)
        writeToLogFile(held);
    held.clear();
    held.shrink_to_fit();
    return true;
}

} // namespace orvendal::platform
