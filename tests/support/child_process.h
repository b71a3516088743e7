#pragma once
// Processes that tests start and end: servers run as ChildProcess, one-shot
// tools through runCommand.
//
//   ChildProcess::Options output;
//   output.pipeStdout = true;
//   ChildProcess server({"/usr/bin/python3", "server.py"}, output);
//   auto firstLine = server.readLine(std::chrono::seconds(10));
//   ...                                  // the destructor ends it
//
// A child runs in its own process group and is killed when the thread that
// started it ends (PR_SET_PDEATHSIG), so a crashed test leaves nothing behind:
// start servers on the test's main thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvendal::test {

class ChildProcess {
public:
    struct Options {
        // Standard output into a pipe that readLine reads; otherwise into
        // `stdoutFile` (or /dev/null when empty).
        bool pipeStdout = false;
        std::filesystem::path stdoutFile;
        // Standard error into this file; /dev/null when empty.
        std::filesystem::path stderrFile;
    };

    // Starts argv[0] (searched on PATH when it has no slash). Throws
    // std::runtime_error when the program cannot be started.
    ChildProcess(std::vector<std::string> argv, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // False once the process has ended.
    bool running();
    // How the process ended ("exit code 0", "signal 9 (Killed)"), for a
    // failure message; nullopt while it runs.
    std::optional<std::string> howItEnded() const;

    // One line of the piped standard output without its newline; nullopt on
    // end of output or when none is complete within `timeout`.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);

    // Sends `signal`, waits up to `grace` for the process to end, then kills
    // its whole process group. Returns the wait status; later calls return it again.
    int stop(int signal, std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    bool hasEnded() const;

    pid_t pid_ = -1;
    int stdoutPipe_ = -1;
    std::string pending_;
    std::optional<int> waitStatus_;
};

// Runs a program to its end with standard input from /dev/null. Returns its
// exit code (128 + signal number when a signal ended it); its standard output
// and error go to `output` when given, otherwise nowhere. Throws
// std::runtime_error when it cannot be started.
int runCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

// runCommand, calling `ended` with the process's id once it has ended and
// before it is reaped: what /proc/PID says of it then covers its whole run.
int runCommand(const std::vector<std::string>& argv, std::string* output, const std::function<void(pid_t)>& ended);

// Runs `work` in a forked child that adopts every process started under it,
// however detached (a child subreaper), and returns `work`'s result once it
// returned and every one of those processes has ended: whatever they were
// going to leave behind is there by then. For "nothing was started" checks
// that cannot be too early. Call from a thread-free moment of the test.
bool runAdoptingEveryStart(const std::function<bool()>& work);

} // namespace orvendal::test
