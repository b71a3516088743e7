/*
 * Makes one process per user the holder of a lock file and lets later starts reach it over a Unix
 * socket. The holder calls lock() and then listen(), which starts a thread running serve(); a
 * start whose lock() gives HeldElsewhere calls activateRunningInstance(). The exchange is one byte
 * each way: 'A' asks, and 'K' confirms once the callback has returned. stopListening() wakes the
 * thread through a pipe and joins it before closing the descriptors it polls.
 */
#include "app/instance_guard.h"

#include "platform/log.h"
#include "platform/text_encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvendal {
namespace {

constexpr char activateRequest = 'A';
constexpr char activateAcknowledged = 'K';

bool isPrivateDirectory(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link at this path fails S_ISDIR. The mask 077 covers the
    // group and other bits: mode 0700 passes, 0750 does not.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating NUL needs room too, so a path exactly as long as sun_path is already
    // refused.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot state a uid of its own choosing.
    // Both ends of the exchange check them.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// Waits until `fd` is readable; false on timeout or error.
bool waitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (rc < 0 && errno == EINTR);
    return rc == 1;
}

bool readByte(int fd, char expected, std::chrono::milliseconds timeout)
{
    char c = 0;
    return waitReadable(fd, timeout) && ::read(fd, &c, 1) == 1 && c == expected;
}

bool writeByte(int fd, char c)
{
    // Without MSG_NOSIGNAL, a peer that has already closed its end could end this process with
    // SIGPIPE.
    return ::send(fd, &c, 1, MSG_NOSIGNAL) == 1;
}

} // namespace

std::optional<std::string> privateRuntimeDirectory(const char* xdgRuntimeDir, const std::string& fallbackParent)
{
    if (xdgRuntimeDir && *xdgRuntimeDir && isPrivateDirectory(xdgRuntimeDir))
        return std::string(xdgRuntimeDir);
    std::string fallback = fallbackParent + "/orvendal-" + std::to_string(::geteuid());
    // EEXIST is accepted because an earlier start may have made the directory; the check that
    // follows decides whether it qualifies.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateDirectory(fallback))
        return std::nullopt;
    return fallback;
}

std::optional<std::string> privateRuntimeDirectory()
{
    return privateRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
}

InstanceGuard::InstanceGuard(std::string directory, std::wstring_view name)
{
    std::string base = directory + "/" + platform::toUtf8(name);
    lockPath_ = base + ".lock";
    socketPath_ = base + ".socket";
}

InstanceGuard::~InstanceGuard()
{
    stopListening();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void InstanceGuard::stopListening()
{
    // The thread is joinable only after a successful listen(). This must not run on the listener
    // thread itself, which cannot join itself.
    if (listener_.joinable()) {
        char stop = 0;
        [[maybe_unused]] auto w = ::write(stopPipe_[1], &stop, 1);
        listener_.join();
    }
    // Only a guard that listened removes the socket file. Otherwise the guard of a second start
    // would delete the running holder's socket on destruction.
    if (listenFd_ >= 0)
        ::unlink(socketPath_.c_str());
    // Resetting each descriptor to -1 makes a repeated call harmless.
    for (int* fd : {&listenFd_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

InstanceLockResult InstanceGuard::lock()
{
    // The lock belongs to the open file description, so a program started from here that inherited
    // it could keep the lock alive; O_CLOEXEC prevents that. O_NOFOLLOW makes the open fail on a
    // link.
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return InstanceLockResult::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return InstanceLockResult::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Unavailable;
    }
    // Kept open, since closing it releases the lock. The file stays on disk; its mere existence
    // does not mean that a launcher runs.
    lockFd_ = fd;
    return InstanceLockResult::Acquired;
}

bool InstanceGuard::listen(std::function<void()> activate)
{
    sockaddr_un address;
    // Without the lock, the unlink further down could remove a running holder's socket.
    if (lockFd_ < 0 || listenFd_ >= 0 || !makeAddress(socketPath_, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Holding the lock makes any socket file left here a dead launcher's.
    ::unlink(socketPath_.c_str());
    // The mode is narrowed before listen(), so no connection is accepted under wider permissions.
    // The pipe comes last, so a failure leaves only the socket and its file to tidy up.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(fd, 4) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(socketPath_.c_str());
        return false;
    }
    // The descriptor and the callback are stored before the thread starts, because serve() reads
    // both without a lock.
    listenFd_ = fd;
    activate_ = std::move(activate);
    listener_ = std::thread([this] { serve(); });
    return true;
}

void InstanceGuard::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before accepting, so a stop wins over a request that arrives at the same time.
        if (fds[1].revents)
            return;
        int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        if (!peerIsThisUser(peer)) {
            platform::logLine("Activation request from another user refused");
        } else if (readByte(peer, activateRequest, std::chrono::seconds(1))) {
            // Peers are served one at a time, and a silent one is dropped after a second. The
            // acknowledgement waits for the callback, so a slow callback uses up the requester's
            // timeout.
            activate_();
            writeByte(peer, activateAcknowledged);
        }
        ::close(peer);
    }
}

bool InstanceGuard::activateRunningInstance(std::chrono::milliseconds timeout) const
{
    sockaddr_un address;
    if (!makeAddress(socketPath_, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listener that no longer accepts must not hold the connect forever.
    timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The chain ends at the first failing step, so no request byte goes to a socket owned by
    // another user.
    bool acknowledged = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        peerIsThisUser(fd) && writeByte(fd, activateRequest) &&
                        readByte(fd, activateAcknowledged, timeout);
    ::close(fd);
    return acknowledged;
}

} // namespace orvendal
