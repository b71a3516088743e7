#include "platform/process.h"

#include "platform/file_system.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvendal::platform {

std::wstring executablePath()
{
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return widePath(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    if (argc <= 1)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

namespace {

// setStartedProgramsVariable's names, each with its value or nullopt.
std::mutex startedProgramsMutex;
std::vector<std::pair<std::string, std::optional<std::string>>> startedProgramsVariables;

// The environment a started program gets: this process's, with the
// variables set for started programs in place. Built before fork: the child
// may only call what is safe after a fork.
class StartEnvironment {
public:
    StartEnvironment()
    {
        std::lock_guard lock(startedProgramsMutex);
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view text(*entry);
            const bool replaced = std::any_of(startedProgramsVariables.begin(), startedProgramsVariables.end(),
                                              [&](const auto& variable) {
                                                  return text.size() > variable.first.size() &&
                                                         text.substr(0, variable.first.size()) == variable.first &&
                                                         text[variable.first.size()] == '=';
                                              });
            if (!replaced)
                pointers_.push_back(*entry);
        }
        for (const auto& [name, value] : startedProgramsVariables)
            if (value)
                added_.push_back(name + "=" + *value);
        for (std::string& entry : added_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> added_;
    std::vector<char*> pointers_;
};

// Runs in a forked child: standard input from /dev/null, no other
// descriptor than the standard three (a connection of the run, the instance
// lock or the activation socket must not live on in a program started from
// here), no blocked signals, then `program`. A failed exec writes its errno
// to `reportFd` (close-on-exec, so an empty read in the parent means the
// program runs).
[[noreturn]] void execReportingFailure(const std::string& program, char* const* argv, char* const* envp, int reportFd)
{
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        if (devnull != STDIN_FILENO)
            ::close(devnull);
    }
    if (reportFd > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(reportFd) - 1, 0);
    ::close_range(static_cast<unsigned>(reportFd) + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program.c_str(), argv, envp);
    int err = errno;
    [[maybe_unused]] auto w = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// A child forked by forkAndExec, once the program has been started or has
// failed to start.
struct ForkedChild {
    pid_t pid;
    // Whether the exec succeeded: the report pipe closed without an errno.
    bool programRuns;
};

// How the started program relates to this process.
enum class Parentage {
    // The forked child is the program: this process collects its status.
    Child,
    // The forked child forks the program and ends at once, so the program
    // is nobody's child here and nothing has to wait for it.
    Grandchild,
};

// Forks a child in a session of its own that runs `program` with `arguments`
// (through a grandchild with Parentage::Grandchild) and waits only until
// the exec has succeeded or failed. nullopt when no child could be forked;
// the caller collects the child's status either way. Calling thread.
std::optional<ForkedChild> forkAndExec(const std::string& program, const std::vector<std::string>& arguments,
                                       Parentage parentage)
{
    // A failed exec is reported through a close-on-exec pipe: an empty read
    // means the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const StartEnvironment environment;

    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        if (parentage == Parentage::Grandchild) {
            pid_t grandchild = ::fork();
            if (grandchild != 0)
                ::_exit(grandchild < 0 ? 1 : 0);
        }
        execReportingFailure(program, argv.data(), environment.get(), report[1]);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return ForkedChild{child, n == 0};
}

} // namespace

bool startDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::optional<ForkedChild> child = forkAndExec(program, arguments, Parentage::Grandchild);
    if (!child)
        return false;
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that could not fork the grandchild ends with 1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && child->programRuns;
}

static std::string findInPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

// How long the desktop's opener may take to refuse a file.
constexpr std::chrono::milliseconds openerVerdictTimeout{3000};

// Opens `target` with the desktop's opener and waits for its verdict: true
// when it ends with success within openerVerdictTimeout, or is still at
// work then (an opener may run the program it chose in the foreground).
bool openWithDefaultHandlerConfirmed(const std::string& target)
{
    const std::string opener = findInPath("xdg-open");
    if (opener.empty())
        return false;
    const std::optional<ForkedChild> child = forkAndExec(opener, {target}, Parentage::Child);
    if (!child)
        return false;

    const auto end = std::chrono::steady_clock::now() + openerVerdictTimeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid)
            return child->programRuns && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR)
            return false;
        if (!child->programRuns || std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Still at work: the program it chose runs. Someone has to collect
        // the opener's status when it ends.
        std::thread([pid = child->pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }
}

} // namespace

bool openWithDefaultHandler(const std::string& target)
{
    // A link that no program opens makes the opener fail at once (no
    // browser is set up): only its verdict tells.
    return openWithDefaultHandlerConfirmed(target);
}

bool shellStart(std::wstring_view path, std::wstring_view parameters)
{
    std::vector<std::string> arguments;
    if (!parameters.empty())
        arguments.push_back(toUtf8(parameters));
    return shellStart(path, arguments);
}

bool shellStart(std::wstring_view path, const std::vector<std::string>& arguments)
{
    std::string native = nativePath(path);
    if (isExecutableFile(native))
        return startDetached(native, arguments);
    if (::access(native.c_str(), F_OK) != 0)
        return false;
    // The opener says at once whether anything can open the file: a start
    // counts only when it agrees.
    return openWithDefaultHandlerConfirmed(native);
}

void setStartedProgramsVariable(const std::string& name, const std::optional<std::string>& value)
{
    std::lock_guard lock(startedProgramsMutex);
    for (auto& variable : startedProgramsVariables) {
        if (variable.first == name) {
            variable.second = value;
            return;
        }
    }
    startedProgramsVariables.emplace_back(name, value);
}

bool isExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isElevated()
{
    return ::geteuid() == 0;
}

void exitProcess(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace orvendal::platform
