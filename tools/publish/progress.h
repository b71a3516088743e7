#pragma once
// Progress of long work on stderr: "<label>: 12/300 files, 45.2/200.0 MB".
// Workers count into the atomics from any thread; show() and finish() run on
// the thread that started the work.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace orvendal::publish {

class ProgressLine {
public:
    ProgressLine(std::string label, std::uint64_t filesTotal, std::uint64_t bytesTotal);

    std::atomic<std::uint64_t> filesDone{0};
    std::atomic<std::uint64_t> bytesDone{0};

    // Redraws the line in place on a terminal; elsewhere (logs, pipes)
    // writes a new line at most every two seconds.
    void show();
    // Writes the final state and ends the line.
    void finish();

private:
    void print(bool finalLine);

    std::string label_;
    std::uint64_t filesTotal_;
    std::uint64_t bytesTotal_;
    bool terminal_;
    std::chrono::steady_clock::time_point lastPrint_;
};

// Bytes as megabytes (10^6) with one decimal, e.g. "45.2".
std::string megabytes(std::uint64_t bytes);

} // namespace orvendal::publish
