#include "platform/elevation.h"

#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvendal::platform {
namespace {

constexpr const char* systemElevationProgram = "/usr/bin/pkexec";
// pkexec starts its program with a clean environment: env puts back what the
// elevated program needs, and runs it, without a shell.
constexpr const char* environmentProgram = "/usr/bin/env";

// First word of a process's command line; empty when it cannot be read.
std::string firstArgumentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string cmdline{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return cmdline.substr(0, cmdline.find('\0'));
}

// What the elevated program needs to reach the user's display, as set here.
std::vector<std::string> displayEnvironment()
{
    std::vector<std::string> assignments;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
        if (const char* value = std::getenv(name))
            assignments.push_back(std::string(name) + "=" + value);
    }
    // Without XAUTHORITY the user's X clients read ~/.Xauthority; an elevated
    // one would read root's own and be turned away by the display.
    const char* home = std::getenv("HOME");
    if (std::getenv("DISPLAY") && !std::getenv("XAUTHORITY") && home && *home) {
        const std::string cookies = std::string(home) + "/.Xauthority";
        if (::access(cookies.c_str(), F_OK) == 0)
            assignments.push_back("XAUTHORITY=" + cookies);
    }
    return assignments;
}

} // namespace

bool startElevated(std::wstring_view executablePath, const std::vector<std::string>& arguments,
                   const std::string& elevationProgram)
{
    const std::string executable = nativePath(executablePath);
    const std::string program = elevationProgram.empty() ? systemElevationProgram : elevationProgram;
    if (!isExecutableFile(program)) {
        logLine("Elevated start unavailable: " + program + " not found");
        return false;
    }
    // env takes every word with a "=" before the command for an assignment,
    // so the command is named from its own directory: "./<name>".
    const std::size_t slash = executable.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : executable.substr(0, slash + 1);
    const std::string command = "./" + executable.substr(slash == std::string::npos ? 0 : slash + 1);
    if (command.find('=') != std::string::npos) {
        logLine("Elevated start unavailable: the file name " + executable + " holds a \"=\"");
        return false;
    }

    std::vector<std::string> words{program, environmentProgram, "--chdir=" + directory};
    for (std::string& assignment : displayEnvironment())
        words.push_back(std::move(assignment));
    words.push_back(command);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Nothing but the standard three descriptors goes to the elevated launcher.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        logLine("Elevated start could not start " + program);
        return false;
    }

    // The prompt belongs to the system; poll until it has been answered.
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // 126: dismissed or not allowed; 127: no way to ask.
            bool refused = WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
            refused = refused || WIFSIGNALED(status);
            logLine(refused ? "Elevated start refused" : "Elevated start accepted");
            return !refused;
        }
        if (done < 0 && errno != EINTR)
            return false;
        if (firstArgumentOf(child) == command) {
            logLine("Elevated start accepted");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace orvendal::platform
