/*
 * Takes root's power over file permissions away, in two ways. FileOverrideDropped clears two
 * effective capabilities of the calling thread and restores them when it ends, so it must be
 * destroyed on the thread that made it. runUnprivileged gives up the identity for good, and
 * therefore does so in a forked child.
 */
#include "support/unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal::test {
namespace {

// Exit code of a child that could not become "nobody".
constexpr int cannotDropPrivileges = 254;

// The raw system calls act on the calling thread alone (libc's wrappers
// would not promise that).
void readCapabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capget, &header, data) != 0)
        throw std::runtime_error("capget failed");
}

// The current sets are read first, so the permitted and inheritable ones are written back
// unchanged. Keeping the permitted set is what lets the destructor raise the capabilities again.
void setEffective(unsigned effective)
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    readCapabilities(data);
    data[0].effective = effective;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, data) != 0)
        throw std::runtime_error("capset failed");
}

// Both capability numbers are below 32, so their bits lie in data[0], the only element whose
// effective set is changed.
constexpr unsigned fileOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

FileOverrideDropped::FileOverrideDropped()
{
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    readCapabilities(data);
    effective_ = data[0].effective;
    setEffective(effective_ & ~fileOverride);
}

FileOverrideDropped::~FileOverrideDropped()
{
    try {
        setEffective(effective_);
    } catch (const std::exception&) {
        // Still in the permitted set; nothing else to do from a destructor.
    }
}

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
        // The groups go first: once the user ID is dropped, the process may no longer change them.
        // Setting real, effective and saved IDs leaves no way back to root.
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
