// wine-test-host: the Linux side of a Windows test run under Wine. Prepares
// what the Windows test needs but cannot make itself, starts the test
// program under Wine with standard input, output and error passed through,
// and exits with its status.
//
//   wine-test-host [--fixtures KIND]... [--servers transfer] [--display] -- PROGRAM.exe [ARGUMENTS...]
//
// --fixtures makes the prepared fixtures of KIND (support/fixture_makers.h)
// and tells the program where they are (ORVENDAL_TEST_FIXTURES). --servers
// transfer starts the transfer tests' servers (support/transfer_servers.h)
// for as long as the program runs and describes them in its environment.
// The program's windows go to the display of the prefix's desktop
// (wine_prefix.sh); --display says that the program needs one, and starts an
// X server of its own (Xvfb, 1920 x 1080) when the prefix has none. Linux
// paths in ORVENDAL_BUILD_DIR and ORVENDAL_RUN_LIMITED are handed on as the
// Windows program sees them.

#include "support/child_process.h"
#include "support/fixture_makers.h"
#include "support/temp_dir.h"
#include "support/transfer_servers.h"
#include "support/wine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvendal::test;

int usage(const char* message)
{
    std::fprintf(stderr,
                 "wine-test-host: %s\nusage: wine-test-host [--fixtures KIND]... [--servers transfer] [--display] -- "
                 "PROGRAM [ARGUMENTS...]\n",
                 message);
    return 2;
}

// Runs the command to its end with this process's standard streams; its
// exit code, or 128 + the signal that ended it.
int runPassingThrough(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child < 0)
        return 125;
    if (child == 0) {
        // Dies with this process, so a test run that is killed leaves no Wine behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(125);
        ::execvp(argv[0], argv.data());
        std::fprintf(stderr, "wine-test-host: cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> kinds;
    bool transferServers = false;
    bool display = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--fixtures" && i + 1 < argc) {
            kinds.push_back(argv[++i]);
        } else if (word == "--servers" && i + 1 < argc && std::string(argv[i + 1]) == "transfer") {
            transferServers = true;
            ++i;
        } else if (word == "--display") {
            display = true;
        } else {
            return usage(("unknown argument " + word).c_str());
        }
    }
    if (i >= argc)
        return usage("no program given");
    if (!std::getenv("WINEPREFIX"))
        return usage("WINEPREFIX is not set");

    try {
        TempDir fixtures;
        for (const std::string& kind : kinds) {
            std::filesystem::create_directories(fixtures.path() / kind);
            makeFixtures(kind, fixtures.path() / kind);
        }
        ::setenv("ORVENDAL_TEST_FIXTURES", windowsPath(fixtures.path()).c_str(), 1);
        std::unique_ptr<TransferServers> servers;
        if (transferServers) {
            servers = startTransferServers();
            for (const auto& [name, value] : transferServerEnvironment(*servers))
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        for (const char* name : {"ORVENDAL_BUILD_DIR", "ORVENDAL_RUN_LIMITED"})
            if (const char* path = std::getenv(name); path && path[0] == '/')
                ::setenv(name, windowsPath(path).c_str(), 1);
        if (!std::getenv("WINEDEBUG"))
            ::setenv("WINEDEBUG", "-all", 1);

        // The prefix's desktop has a display of its own (wine_prefix.sh):
        // every program of the run shows its windows there. Without it (a
        // prefix made by hand), --display starts one for this program.
        std::unique_ptr<ChildProcess> xServer;
        const std::string prefixDisplay = readFile(std::string(std::getenv("WINEPREFIX")) + ".display");
        if (!prefixDisplay.empty()) {
            ::setenv("DISPLAY", prefixDisplay.substr(0, prefixDisplay.find('\n')).c_str(), 1);
        } else if (display) {
            // Xvfb picks a free display number itself and reports it once it listens.
            xServer = std::make_unique<ChildProcess>(
                std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten",
                                         "tcp", "-noreset"},
                ChildProcess::Options{.pipeStdout = true, .stdoutFile = {}, .stderrFile = {}});
            const auto number = xServer->readLine(std::chrono::seconds(20));
            if (!number || number->empty())
                throw std::runtime_error("Xvfb did not report a display");
            ::setenv("DISPLAY", (":" + *number).c_str(), 1);
        }

        return runPassingThrough(wineCommand(argv[i], std::vector<std::string>(argv + i + 1, argv + argc)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wine-test-host: %s\n", e.what());
        return 125;
    }
}
