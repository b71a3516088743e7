/*
 * Starts a program as a child, catches its two output streams in files, waits for it to end and
 * returns the exit code with both texts. runPublisher puts publisherPath in front of the arguments
 * and goes through runProcess. Files, accounts and the argument array are prepared before the
 * fork, so the child only rewires descriptors, applies the limits and execs.
 */
#include "tools/publish_process.h"

#include "support/build_directory.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal::test {

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessLimits& limits)
{
    // Files rather than pipes: a child that writes a lot cannot block on a full pipe while the
    // parent waits.
    TempDir capture;
    const std::filesystem::path outFile = capture.path() / "out";
    const std::filesystem::path errFile = capture.path() / "err";
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const passwd* nobody = limits.asNobody ? ::getpwnam("nobody") : nullptr;
    const group* nogroup = limits.asNobody ? ::getgrnam("nogroup") : nullptr;
    if (in < 0 || out < 0 || err < 0 || (limits.asNobody && (!nobody || !nogroup)))
        throw std::runtime_error("cannot prepare the child process of " + argv.at(0));
    uid_t uid = nobody ? nobody->pw_uid : 0;
    gid_t gid = nogroup ? nogroup->gr_gid : 0;

    // The pointers lead into argv's own strings, which outlive the exec.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // Exit code 120 means the size limit failed, 121 the change of user, 127 the exec.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (limits.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            // With soft and hard limit equal, an unprivileged child cannot raise it again.
            rlimit limit{*limits.fileSizeLimit, *limits.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(120);
        }
        // Groups go first: once the user is nobody, the right to change them is gone.
        if (limits.asNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                                ::setresuid(uid, uid, uid) != 0))
            ::_exit(121);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv.at(0));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    result.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

std::filesystem::path publisherPath()
{
    return buildDirectory() / "tools" / "publish" / "orvendal-publish";
}

ProcessResult runPublisher(const std::vector<std::string>& arguments, const ProcessLimits& limits)
{
    std::vector<std::string> argv{publisherPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProcess(argv, limits);
}

} // namespace orvendal::test
