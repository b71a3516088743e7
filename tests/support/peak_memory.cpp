#include "support/peak_memory.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {

int runCommandMeasuringMemory(const std::vector<std::string>& argv, std::string* output,
                              std::int64_t* peakResidentBytes)
{
    TempDir report;
    const std::filesystem::path figures = report.path() / "peak";
    // AddressSanitizer holds freed memory back for a while (its quarantine),
    // which would count as needed: the program runs without it.
    std::string sanitizer = "ASAN_OPTIONS=";
    if (const char* set = std::getenv("ASAN_OPTIONS"))
        sanitizer += std::string(set) + ":";
    sanitizer += "quarantine_size_mb=0";
    std::vector<std::string> timed{"/usr/bin/time", "--format=%M", "--output=" + figures.string(), "env", sanitizer};
    timed.insert(timed.end(), argv.begin(), argv.end());
    const int code = runCommand(timed, output);
    // The figure (KiB) is the last line; a line saying how the program ended
    // may come before it.
    std::string text = readFile(figures);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const std::string last = text.substr(text.find_last_of('\n') + 1);
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("GNU time gave no peak for " + argv.front() + ": " + text);
    *peakResidentBytes = std::stoll(last) * 1024;
    return code;
}

} // namespace orvendal::test
