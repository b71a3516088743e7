/*
 * Keeps one running instance per lock file and lets a later process ask the first to come forward.
 * A non-blocking flock decides who holds the place. The holder binds a Unix socket beside the lock
 * file, and a thread there reads a request byte, runs the callback and answers with another byte.
 * lock() has to succeed before listen(), because holding the lock is what allows the old socket
 * file to be removed. Destruction stops the listener first and gives up the lock last.
 */
#include "platform/instance_guard.h"

#include "platform/log.h"
#include "platform/posix/runtime_directory.h"
#include "platform/text_encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvendal::platform {

struct InstanceGuardState {
    std::string lockPath;
    std::string socketPath;
    int lockFd = -1;
    int listenFd = -1;
    // The listener polls the read end together with the socket. A byte written to the other end
    // wakes it from a poll that has no timeout, so that it can be joined.
    int stopPipe[2] = {-1, -1};
    std::function<void()> activate;
    std::thread listener;

    void serve();
};

namespace {

constexpr char activateRequest = 'A';
constexpr char activateAcknowledged = 'K';

bool isPrivateDirectory(const std::string& path)
{
    // lstat does not follow links, so a symbolic link fails S_ISDIR even if it leads to a suitable
    // directory. The mask refuses every group and other bit: 0700 passes, 0750 does not.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool makeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero has to fit as well: with Linux's 108-byte sun_path, 107 bytes pass and
    // 108 are refused instead of cut short.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials, not the peer's own data, and does so at both ends, so
    // the listener and the connecting process share this check.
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
    // poll also reports a closed connection; read then returns 0 and the result is false.
    return waitReadable(fd, timeout) && ::read(fd, &c, 1) == 1 && c == expected;
}

bool writeByte(int fd, char c)
{
    // With MSG_NOSIGNAL, a peer that has already gone gives an error here instead of a SIGPIPE,
    // which by default ends the process.
    return ::send(fd, &c, 1, MSG_NOSIGNAL) == 1;
}

} // namespace

std::optional<std::string> privateRuntimeDirectory(const char* xdgRuntimeDir, const std::string& fallbackParent)
{
    if (xdgRuntimeDir && *xdgRuntimeDir && isPrivateDirectory(xdgRuntimeDir))
        return std::string(xdgRuntimeDir);
    std::string fallback = fallbackParent + "/orvendal-" + std::to_string(::geteuid());
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // An existing directory passed the mkdir above whoever made it, so owner, type and mode are
    // checked here in either case.
    if (!isPrivateDirectory(fallback))
        return std::nullopt;
    return fallback;
}

std::optional<std::string> privateRuntimeDirectory()
{
    return privateRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), "/tmp");
}

std::unique_ptr<InstanceGuard> InstanceGuard::forThisUser(std::wstring_view name)
{
    const std::optional<std::string> directory = privateRuntimeDirectory();
    if (!directory)
        return nullptr;
    return std::make_unique<InstanceGuard>(*directory, name);
}

InstanceGuard::InstanceGuard(const std::string& place, std::wstring_view name)
    : state_(std::make_unique<InstanceGuardState>())
{
    const std::string base = place + "/" + toUtf8(name);
    state_->lockPath = base + ".lock";
    state_->socketPath = base + ".socket";
}

InstanceGuard::~InstanceGuard()
{
    // The socket file is removed while the lock is still held; after the close, another process
    // may already have bound its own socket at that path.
    stopListening();
    if (state_->lockFd >= 0)
        ::close(state_->lockFd);
}

const std::string& InstanceGuard::lockName() const
{
    return state_->lockPath;
}

const std::string& InstanceGuard::channelName() const
{
    return state_->socketPath;
}

void InstanceGuard::stopListening()
{
    InstanceGuardState& s = *state_;
    if (s.listener.joinable()) {
        char stop = 0;
        [[maybe_unused]] auto w = ::write(s.stopPipe[1], &stop, 1);
        // The thread uses these descriptors, so it has to end before they are closed below.
        s.listener.join();
    }
    // Only an object that has bound the socket removes its file; one that merely tried the lock
    // leaves the holder's socket in place.
    if (s.listenFd >= 0)
        ::unlink(s.socketPath.c_str());
    for (int* fd : {&s.listenFd, &s.stopPipe[0], &s.stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

InstanceLockResult InstanceGuard::lock()
{
    // O_CLOEXEC matters for the lock: flock belongs to the open file, so a descriptor inherited
    // across exec would keep it held after this process ends.
    int fd = ::open(state_->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return InstanceLockResult::Unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return InstanceLockResult::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Unavailable;
    }
    // The lock lasts as long as this descriptor stays open. The file itself is left in place.
    state_->lockFd = fd;
    return InstanceLockResult::Acquired;
}

bool InstanceGuard::listen(std::function<void()> activate)
{
    InstanceGuardState& s = *state_;
    sockaddr_un address;
    if (s.lockFd < 0 || s.listenFd >= 0 || !makeAddress(s.socketPath, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Holding the lock makes any socket file left here a dead launcher's.
    ::unlink(s.socketPath.c_str());
    // The mode is narrowed before listen, and until listen the socket refuses connections, so
    // nobody connects under the wider mode.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(s.socketPath.c_str(), 0600) != 0 || ::listen(fd, 4) != 0 || ::pipe2(s.stopPipe, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(s.socketPath.c_str());
        return false;
    }
    // Both members are set before the thread starts, since serve() reads them without a mutex.
    s.listenFd = fd;
    s.activate = std::move(activate);
    s.listener = std::thread([&s] { s.serve(); });
    return true;
}

void InstanceGuardState::serve()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Tested before the socket, so a stop wins over a connection that is already waiting.
        if (fds[1].revents)
            return;
        int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        if (!peerIsThisUser(peer)) {
            logLine("Activation request from another user refused");
        } else if (readByte(peer, activateRequest, std::chrono::seconds(1))) {
            // Runs on the listener thread, and the acknowledgement follows only when it returns,
            // so a slow callback uses up the caller's timeout.
            activate();
            writeByte(peer, activateAcknowledged);
        }
        ::close(peer);
    }
}

bool InstanceGuard::activateRunningInstance(std::chrono::milliseconds timeout) const
{
    sockaddr_un address;
    if (!makeAddress(state_->socketPath, address))
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A listener that no longer accepts must not hold the connect forever.
    timeval limit{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The chain stops at the first failure, so no request goes to another user's listener. The
    // timeout bounds the connect and the wait for the reply separately.
    bool acknowledged = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        peerIsThisUser(fd) && writeByte(fd, activateRequest) &&
                        readByte(fd, activateAcknowledged, timeout);
    ::close(fd);
    return acknowledged;
}

} // namespace orvendal::platform
