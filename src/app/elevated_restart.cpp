/*
 * Spawns the elevation program with the launcher as its argument, then polls the child every 50 ms
 * until the outcome is known. Each round first asks waitpid whether the child has ended and judges
 * its status, then looks at the child's command line in /proc, which changes when the child
 * executes the launcher under the same process id.
 */
#include "app/elevated_restart.h"

#include "platform/log.h"
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace orvendal {
namespace {

// First word of a process's command line; empty when it cannot be read.
std::string firstArgumentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The arguments in cmdline are separated by NUL characters. Without one, find gives npos and
    // substr keeps the whole text.
    return cmdline.substr(0, cmdline.find('\0'));
}

} // namespace

bool restartElevated(const std::string& launcherPath, const std::string& elevationProgram)
{
    if (!platform::isExecutableFile(elevationProgram)) {
        platform::logLine("Elevated restart unavailable: " + elevationProgram + " not found");
        return false;
    }
    std::string ignoreInstances = "-ignoreinstances";
    // These are pointers into the strings, which must outlive the spawn call; the null ends the
    // list.
    std::vector<char*> argv{const_cast<char*>(elevationProgram.c_str()), const_cast<char*>(launcherPath.c_str()),
                            ignoreInstances.data(), nullptr};
    pid_t child = 0;
    if (int rc = ::posix_spawn(&child, elevationProgram.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0) {
        platform::logLine("Elevated restart could not start " + elevationProgram);
        return false;
    }

    // The prompt belongs to the system; poll until it has been answered.
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs, which leads on to the command line check.
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            bool refused = WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
            refused = refused || WIFSIGNALED(status);
            platform::logLine(refused ? "Elevated restart refused" : "Elevated restart accepted");
            return !refused;
        }
        if (done < 0 && errno != EINTR)
            return false;
        if (firstArgumentOf(child) == launcherPath) {
            platform::logLine("Elevated restart accepted");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace orvendal
