#pragma once
// Running orvendal-publish (and the openssl tool) as a real child process
// from the publisher's tests.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace orvendal::test {

struct ProcessResult {
    int exitCode = -1; // 128 + signal number when a signal ended the process
    std::string out;   // standard output
    std::string err;   // standard error
};

struct ProcessLimits {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored: writes past it fail
    // with EFBIG, as on a full disk.
    std::optional<rlim_t> fileSizeLimit;
    // Run as user nobody / group nogroup without supplementary groups.
    bool asNobody = false;
};

// Runs argv[0] (searched on PATH when it has no slash) to its end with
// standard input from /dev/null. Throws std::runtime_error when it cannot be
// started.
ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessLimits& limits = {});

// The orvendal-publish executable of the build under test.
std::filesystem::path publisherPath();

// runProcess with the publisher and `arguments`.
ProcessResult runPublisher(const std::vector<std::string>& arguments, const ProcessLimits& limits = {});

} // namespace orvendal::test
