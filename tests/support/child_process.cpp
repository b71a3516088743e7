/*
 * Starts programs with fork and exec, gives them chosen standard streams and collects how they
 * ended. ChildProcess and runCommand both go through spawn, which returns once the exec has
 * succeeded and throws otherwise. The end of a child is first observed with waitid and WNOWAIT,
 * which leaves it a zombie, and only later reaped with waitpid, so its process id stays valid in
 * between. Once ChildProcess has reaped its child, waitStatus_ holds the result and the id is no
 * longer signalled.
 */
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

// An empty path means /dev/null. O_CLOEXEC keeps the descriptor out of other children; the copies
// that dup2 makes in spawn lack the flag and so survive the exec.
int openForChild(const std::filesystem::path& path, int flags)
{
    int fd = ::open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
    return fd;
}

// Forks and execs argv with the three given descriptors as its standard
// streams. The child learns of a failed exec through a close-on-exec pipe.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err)
{
    if (argv.empty())
        throw std::runtime_error("spawn: empty command");
    // Built before the fork, so that the child need not allocate memory. The pointers refer to
    // argv's own strings, which stay alive until the exec.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("spawn: pipe failed");
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error("spawn: fork failed");
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent id reveals that.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // Keep the report pipe (close-on-exec) but nothing else of the test's.
        int keep = report[1];
        // With keep at 7, descriptors 3 to 6 and 8 upwards are closed. With keep at 3 there is
        // nothing below it, and the range 3 to 2 would be invalid.
        if (keep > 3)
            ::close_range(3, static_cast<unsigned>(keep - 1), 0);
        ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
        // Blocked and ignored signals are inherited through exec, so the mask and SIGPIPE are
        // reset for the new program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(args[0], args.data());
        int error = errno;
        [[maybe_unused]] auto written = ::write(keep, &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // A successful exec closes the last write end and read returns 0; a failed one delivers its
    // errno here. Either way setpgid has already run, so stop can rely on the process group.
    if (n > 0) {
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

// Follows the shell's convention: an exit with 3 gives 3, an end by signal 9 gives 128 + 9 = 137.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
{
    int in = openForChild({}, O_RDONLY);
    int err = -1;
    int out = -1;
    int pipeEnds[2] = {-1, -1};
    try {
        err = openForChild(options.stderrFile, O_WRONLY | O_CREAT | O_APPEND);
        if (options.pipeStdout) {
            if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe failed");
            out = pipeEnds[1];
        } else {
            out = openForChild(options.stdoutFile, O_WRONLY | O_CREAT | O_APPEND);
        }
        pid_ = spawn(argv, in, out, err);
    } catch (...) {
        // pipeEnds[1] is left out because `out` already holds it; closing a descriptor twice could
        // hit one opened in the meantime. Those still at -1 were never opened.
        for (int fd : {in, err, out, pipeEnds[0]})
            if (fd >= 0)
                ::close(fd);
        throw;
    }
    ::close(in);
    ::close(err);
    ::close(out);
    // Stays -1 without a pipe, which readLine and the destructor check. The parent's write end is
    // closed by now, so it cannot hold back the end of output.
    stdoutPipe_ = pipeEnds[0];
}

ChildProcess::~ChildProcess()
{
    // Does nothing if stop has already run; otherwise this may take the default grace of 5
    // seconds.
    stop(SIGTERM);
    if (stdoutPipe_ >= 0)
        ::close(stdoutPipe_);
}

bool ChildProcess::hasEnded() const
{
    if (waitStatus_)
        return true;
    // WNOWAIT leaves the process a zombie, so its id (and its group's) cannot
    // be reused before stop kills the group and reaps it.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when nothing has ended; si_pid then remains 0, which
    // tells the two cases apart.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

bool ChildProcess::running()
{
    return !hasEnded();
}

// After stop the answer comes from the stored wait status, before it from a waitid that does not
// reap. The two encode the result differently: si_status is already the plain exit code or signal
// number.
std::optional<std::string> ChildProcess::howItEnded() const
{
    int code = 0;
    bool exited = true;
    if (waitStatus_) {
        exited = WIFEXITED(*waitStatus_);
        code = exited ? WEXITSTATUS(*waitStatus_) : WTERMSIG(*waitStatus_);
    } else {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid_)
            return std::nullopt;
        exited = info.si_code == CLD_EXITED;
        code = info.si_status;
    }
    if (exited)
        return "exit code " + std::to_string(code);
    return "signal " + std::to_string(code) + " (" + ::strsignal(code) + ")";
}

// Looks in pending_ before waiting, so a line left from an earlier read is returned even with a
// zero timeout. With "a\nb" buffered it returns "a" and keeps "b". A last line without a newline
// stays in pending_ and is not returned.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (stdoutPipe_ < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd p{stdoutPipe_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // The remaining time is computed anew on each round, so interruptions do not extend the
        // deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[512];
        ssize_t n = ::read(stdoutPipe_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// The given signal goes to the process alone, while the final SIGKILL goes to its whole group even
// when the process ended in time.
int ChildProcess::stop(int signal, std::chrono::milliseconds grace)
{
    if (waitStatus_)
        return *waitStatus_;
    ::kill(pid_, signal);
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (!hasEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Whatever is left of the process or its group goes now; the group id is
    // still ours because the leader has not been reaped yet.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waitStatus_ = status;
    return status;
}

int runCommand(const std::vector<std::string>& argv, std::string* output)
{
    return runCommand(argv, output, [](pid_t) {});
}

int runCommand(const std::vector<std::string>& argv, std::string* output, const std::function<void(pid_t)>& ended)
{
    int in = openForChild({}, O_RDONLY);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ::close(in);
        throw std::runtime_error("pipe failed");
    }
    pid_t pid;
    try {
        pid = spawn(argv, in, pipeEnds[1], pipeEnds[1]);
    } catch (...) {
        ::close(in);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw;
    }
    ::close(in);
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Output nobody wants is still read, since a full pipe would block the program. The loop
        // ends when the last holder of the write end closes it, which may be a background process
        // that outlives the program.
        if (output)
            output->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ended(pid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exitCodeOf(status);
}

bool runAdoptingEveryStart(const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Runs in a copy of the test process, so what `work` changes in memory is lost to the
        // caller; only its result comes back, as the exit code.
        const bool result = work();
        while (::wait(nullptr) > 0 || errno == EINTR) {
        }
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal also counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace orvendal::test
