#pragma once
// Keeps a large file's data moving to the disk while it is written, so that
// the flush that ends the file waits for the last few MiB only, not for all
// of it. One per file, used by the thread that writes the file.

#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace orvendal::platform {

class WritebackPacer {
public:
    // How the data goes to the disk every few MiB.
    enum class Pace {
        // Started and left to the system (startWriteback): costs the writer
        // nothing, but a disk that writes only when a flush asks it to (a
        // virtual machine's, whose host caches what it is given) still
        // leaves the whole file to the final flush.
        Start,
        // Put on the disk and waited for (flushToDisk): for a writer whose
        // waiting holds up nobody else.
        Flush,
    };

    explicit WritebackPacer(std::FILE* file, Pace pace = Pace::Start) : file_(file), pace_(pace) {}

    // After `bytes` more were written to the file. False when writing out
    // the buffered data failed, with errno set (ENOSPC: the disk is full).
    bool wrote(std::size_t bytes)
    {
        pending_ += bytes;
        if (pending_ < interval)
            return true;
        pending_ = 0;
        return pace_ == Pace::Flush ? flushToDisk(file_) : startWriteback(file_);
    }

private:
    // Large enough that each write to the disk is a long one, small enough
    // that the disk starts long before the file ends.
    static constexpr std::uint64_t interval = std::uint64_t{8} << 20;

    std::FILE* file_;
    Pace pace_;
    std::uint64_t pending_ = 0;
};

} // namespace orvendal::platform
