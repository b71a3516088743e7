#pragma once
// The start of a command that runs a program under strace and kills it with
// SIGKILL at the Nth call of any of `calls` (comma-separated system calls).

#include <cstdlib>
#include <string>
#include <vector>

namespace orvendal::test {

inline std::vector<std::string> straceKillingAtCall(const std::string& calls, int n)
{
    // LeakSanitizer cannot stop a traced process's threads, so in a sanitizer
    // build every traced run would end in its fatal error instead of its own
    // exit code; the leak check belongs to the untraced runs.
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* set = std::getenv("ASAN_OPTIONS"))
        sanitizer += std::string(set) + ":";
    sanitizer += "detect_leaks=0";
    return {"strace", "-f", "-qq", "-o", "/dev/null", "-E", sanitizer, "-e", "trace=" + calls,
            "-e", "inject=" + calls + ":signal=KILL:when=" + std::to_string(n), "--"};
}

} // namespace orvendal::test
