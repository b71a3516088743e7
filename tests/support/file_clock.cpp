/*
 * Helps tests control the order of file times: one function polls the file system's clock with
 * probe files, the other sets a modification time directly. The times are integers whose unit
 * depends on the system, nanoseconds on Linux and FILETIME's 100 ns steps on Windows.
 */
#include "support/file_clock.h"

#include "platform/file_facts.h"
#include "support/temp_dir.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace orvendal::test {

namespace fs = std::filesystem;

void waitForTheFileClockToPass(const fs::path& directory, std::int64_t changed)
{
    const fs::path probe = directory / "file-clock.probe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Written anew on each round, because only a fresh write takes the current file time. The
        // comparison below is strict, as an equal time still means the same tick.
        writeFile(probe, "tick");
        const std::optional<platform::FileFacts> facts = platform::fileFacts(widePath(probe));
        fs::remove(probe);
        if (facts && facts->changed > changed)
            return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the file system's clock did not move in 5 seconds");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void setModificationTime(const fs::path& file, std::int64_t modified)
{
#ifdef _WIN32
    HANDLE handle = ::CreateFileW(file.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    // FILETIME holds the 64-bit value as its low and high 32 bits.
    FILETIME time{static_cast<DWORD>(modified), static_cast<DWORD>(static_cast<std::uint64_t>(modified) >> 32)};
    const bool set = handle != INVALID_HANDLE_VALUE && ::SetFileTime(handle, nullptr, nullptr, &time);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
#else
    // UTIME_OMIT leaves the access time as it is. A `modified` of 1'500'000'000 becomes 1 second
    // and 500'000'000 nanoseconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {modified / 1'000'000'000, modified % 1'000'000'000}};
    const bool set = ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
#endif
    if (!set)
        throw std::runtime_error("cannot set the time of " + file.string());
}

} // namespace orvendal::test
