#pragma once
// What a program read and wrote: the kernel's I/O counters of its process
// (Linux, /proc/PID/io), summed over its threads, the programs it starts not
// counted. A bound on them is a benchmark's goal; a test compares with a
// bound far from the figures it expects.

#include <cstdint>
#include <string>
#include <vector>

namespace orvendal::test {

struct ProcessIo {
    std::int64_t readBytes = 0;           // read from storage (page-cache hits not counted)
    std::int64_t writeBytes = 0;          // written into the page cache for storage, when dirtied
    std::int64_t cancelledWriteBytes = 0; // of those, dropped unwritten (their file removed or truncated first)
    std::int64_t readCalls = 0;           // bytes through read calls, cached or not (rchar)
    std::int64_t writeCalls = 0;          // bytes through write calls (wchar)
};

// Runs a program to its end like runCommand and sets `io` to its counters at
// its end. Throws std::runtime_error when they cannot be read.
int runCommandCountingIo(const std::vector<std::string>& argv, std::string* output, ProcessIo* io);

} // namespace orvendal::test
