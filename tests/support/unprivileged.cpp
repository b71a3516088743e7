#include "support/unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal::test {
namespace {

// Exit code of a child that could not become "nobody".
constexpr int cannotDropPrivileges = 254;

} // namespace

int runUnprivileged(const std::function<int()>& body)
{
    const passwd* user = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (!user)
        throw std::runtime_error("no user \"nobody\" on this machine");
    uid_t uid = user->pw_uid;
    gid_t gid = nogroup ? nogroup->gr_gid : user->pw_gid;

    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(cannotDropPrivileges);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannotDropPrivileges)
        throw std::runtime_error("the child could not drop its privileges");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace orvendal::test
