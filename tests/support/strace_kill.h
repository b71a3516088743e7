#pragma once
// Commands that run a program under strace: traced, or killed with SIGKILL
// at the Nth call of any of some system calls.

#include <cstdlib>
#include <string>
#include <vector>

namespace orvendal::test {

// The start of a command running a program (and every thread and process it
// starts) under strace with `options`, up to the "--" before the program.
inline std::vector<std::string> straceWith(const std::vector<std::string>& options)
{
    // LeakSanitizer cannot stop a traced process's threads, so in a sanitizer
    // build every traced run would end in its fatal error instead of its own
    // exit code; the leak check belongs to the untraced runs.
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* set = std::getenv("ASAN_OPTIONS"))
        sanitizer += std::string(set) + ":";
    sanitizer += "detect_leaks=0";
    std::vector<std::string> command{"strace", "-f", "-qq", "-E", sanitizer};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("--");
    return command;
}

// The start of a command that kills the program with SIGKILL at the Nth call
// of any of `calls` (comma-separated system calls) in one of its threads
// (strace counts each thread's calls on their own). With `onlyOn`, only the
// calls on that path count, whichever descriptor reaches it.
inline std::vector<std::string> straceKillingAtCall(const std::string& calls, int n, const std::string& onlyOn = {})
{
    std::vector<std::string> options{"-o", "/dev/null", "-e", "trace=" + calls, "-e",
                                     "inject=" + calls + ":signal=KILL:when=" + std::to_string(n)};
    if (!onlyOn.empty()) {
        options.push_back("-P");
        options.push_back(onlyOn);
    }
    return straceWith(options);
}

} // namespace orvendal::test
