#pragma once
// How much memory a program needed: the kernel's high-water mark of its
// resident memory. A memory goal is a benchmark's; a test compares with a
// bound far from the figures it expects.

#include <cstdint>
#include <string>
#include <vector>

namespace orvendal::test {

// Runs a program to its end like runCommand and sets `peakResidentBytes` to
// the most resident memory its process had at any moment (the programs it
// starts not counted). It is started by GNU time (Debian package `time`):
// a process forked from the test's own would count the test's memory in its
// peak. Under AddressSanitizer it runs without the quarantine that holds
// freed memory back. Throws std::runtime_error when no peak was reported.
int runCommandMeasuringMemory(const std::vector<std::string>& argv, std::string* output,
                              std::int64_t* peakResidentBytes);

} // namespace orvendal::test
