#pragma once
// Keeps a second launcher from running beside the first one for the same
// user. A lock file held for the life of the process plays the part of a
// named system lock (the system drops it when the process ends, however it
// ends), and a Unix-domain socket is the way a second start asks the first
// to bring its window to the front. Both are named after `instanceMutexName`
// and live in a directory private to the user.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orvendal {

// `xdgRuntimeDir` when it names a directory owned by this user and closed to
// group and others; otherwise `<fallbackParent>/orvendal-<uid>`, created with
// mode 0700 if missing and accepted only under the same conditions (a real
// directory, not a link). nullopt when neither qualifies.
std::optional<std::string> privateRuntimeDirectory(const char* xdgRuntimeDir, const std::string& fallbackParent);

// privateRuntimeDirectory($XDG_RUNTIME_DIR, "/tmp").
std::optional<std::string> privateRuntimeDirectory();

enum class InstanceLockResult {
    Acquired,      // this process is the one launcher now
    HeldElsewhere, // another launcher holds the lock
    Unavailable,   // the lock file cannot be used; the guard cannot work
};

class InstanceGuard {
public:
    // Files "<directory>/<name>.lock" and "<directory>/<name>.socket".
    InstanceGuard(std::string directory, std::wstring_view name);
    // Stops the listener and releases the lock (tests; the launcher keeps its
    // guard until the process ends).
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Takes the lock, created owner-only, without waiting.
    InstanceLockResult lock();

    // Only after lock() gave Acquired, once the window exists: answers
    // activation requests on a thread of its own. `activate` runs on that
    // thread and must only post the request to the window thread. Peers of
    // another user are refused. False when the socket cannot be opened.
    bool listen(std::function<void()> activate);

    // Stops answering activation requests and removes the socket; the lock
    // stays. A second start then finds a launcher that cannot come forward
    // and tells the user so. Call before the last-resort error box, which
    // leaves the window unserved. Does nothing when not listening.
    void stopListening();

    // Second start: asks the lock holder to bring its window to the front.
    // True once the holder acknowledged within `timeout`; false when nobody
    // listens, the listener is another user, or the answer does not come.
    bool activateRunningInstance(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    const std::string& lockPath() const { return lockPath_; }
    const std::string& socketPath() const { return socketPath_; }

private:
    void serve();

    std::string lockPath_;
    std::string socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::function<void()> activate_;
    std::thread listener_;
};

} // namespace orvendal
