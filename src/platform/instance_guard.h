#pragma once
// Keeps a second launcher from running beside the first one for the same
// user, and lets a second start bring the first one's window to the front.
// Both parts are named after one name (the launcher's `instanceMutexName`).
//
// Windows: a named mutex held for the life of the process; the first
// launcher's window is found by its window class, which bears the same name.
// Linux: a lock file held for the life of the process plays the part of the
// named system lock (the system drops it when the process ends, however it
// ends), and a Unix-domain socket is the way a second start asks the first
// to come forward; both live in a directory private to the user.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvendal::platform {

enum class InstanceLockResult {
    Acquired,      // this process is the one launcher now
    HeldElsewhere, // another launcher holds the lock
    Unavailable,   // the lock cannot be used; the guard cannot work
};

// The system's objects behind a guard; each implementation defines them.
struct InstanceGuardState;

class InstanceGuard {
public:
    // The guard named `name` where the system keeps such guards for this
    // user (Linux: privateRuntimeDirectory()). Null when there is no such
    // place; the launcher then starts without a guard.
    static std::unique_ptr<InstanceGuard> forThisUser(std::wstring_view name);

    // `place`: Linux: the directory of "<name>.lock" and "<name>.socket";
    // Windows: unused (the mutex lives in the session's namespace).
    InstanceGuard(const std::string& place, std::wstring_view name);
    // Stops the listener and releases the lock (tests; the launcher keeps its
    // guard until the process ends).
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Takes the lock without waiting (Linux: the file is created owner-only).
    InstanceLockResult lock();

    // Only after lock() gave Acquired, once the window exists: makes this
    // launcher answer a second start. Linux: answers activation requests on
    // a thread of its own, where `activate` runs and must only post the
    // request to the window thread; peers of another user are refused; false
    // when the socket cannot be opened. Windows: a second start finds the
    // window by its class and brings it forward itself; always true.
    bool listen(std::function<void()> activate);

    // Stops answering a second start (the lock stays), which then tells the
    // user to close this launcher. Call before the last-resort error box,
    // which leaves the window unserved. Does nothing when not listening.
    void stopListening();

    // Second start: brings the lock holder's window to the front (minimised,
    // restored, raised). True once that was done (Linux: acknowledged within
    // `timeout`); false when there is no window to bring forward or nobody
    // answers.
    bool activateRunningInstance(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

    // What the system calls the lock (Linux: the lock file's path; Windows:
    // the mutex name) and the way in for a second start (Linux: the socket's
    // path; Windows: the window class). For logs and tests.
    const std::string& lockName() const;
    const std::string& channelName() const;

private:
    std::unique_ptr<InstanceGuardState> state_;
};

} // namespace orvendal::platform
