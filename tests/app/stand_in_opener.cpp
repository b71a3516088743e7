/*
 * Puts a shell script named xdg-open first on PATH and talks to it through two files in a
 * temporary directory. The script appends its argument to one and reads the other on each run to
 * choose its exit status, so a new answer needs no new script.
 */
#include "app/stand_in_opener.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvendal::test {

namespace fs = std::filesystem;

StandInOpener::StandInOpener()
{
    const fs::path calls = dir_.path() / "calls";
    const fs::path control = dir_.path() / "answer";
    // Written before PATH changes, so that the first call already finds an answer.
    writeFile(control, "0");
    const fs::path opener = dir_.write("bin/xdg-open", "#!/bin/sh\n"
                                                       "printf '%s\\n' \"$1\" >> '" + calls.string() + "'\n"
                                                       "answer=$(cat '" + control.string() + "')\n"
                                                       "if [ \"$answer\" = busy ]; then sleep 5; exit 0; fi\n"
                                                       "exit \"$answer\"\n");
    // The PATH search needs the execute bit to run the script.
    fs::permissions(opener, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "/usr/bin:/bin";
    ::setenv("PATH", (opener.parent_path().string() + ":" + oldPath_).c_str(), 1);
}

StandInOpener::~StandInOpener()
{
    ::setenv("PATH", oldPath_.c_str(), 1);
}

void StandInOpener::answer(int status)
{
    writeFile(dir_.path() / "answer", std::to_string(status));
}

void StandInOpener::stayAtWork()
{
    // Not a number: the script compares this word before it would use the answer as an exit
    // status.
    writeFile(dir_.path() / "answer", "busy");
}

std::vector<std::string> StandInOpener::calls() const
{
    std::istringstream lines(readFile(dir_.path() / "calls"));
    std::vector<std::string> calls;
    // The script ends each argument with a newline, so an empty argument still counts as a call.
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
    return calls;
}

bool StandInOpener::waitForCalls(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Counting comes before the clock, so even a zero timeout looks once.
    while (calls().size() < count) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace orvendal::test
