#include "platform/instance_guard.h"

#include "platform/text_encoding.h"

#include <windows.h>

namespace orvendal::platform {

struct InstanceGuardState {
    std::wstring name;
    std::string utf8Name;
    HANDLE mutex = nullptr;
};

std::unique_ptr<InstanceGuard> InstanceGuard::forThisUser(std::wstring_view name)
{
    return std::make_unique<InstanceGuard>(std::string(), name);
}

InstanceGuard::InstanceGuard(const std::string&, std::wstring_view name)
    : state_(std::make_unique<InstanceGuardState>())
{
    state_->name = std::wstring(name);
    state_->utf8Name = toUtf8(name);
}

InstanceGuard::~InstanceGuard()
{
    if (state_->mutex)
        ::CloseHandle(state_->mutex);
}

InstanceLockResult InstanceGuard::lock()
{
    // Creating and finding out whether it existed is one step, so two
    // launchers starting together cannot both believe they are first.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, state_->name.c_str());
    const DWORD error = ::GetLastError();
    if (!mutex) {
        // A mutex of that name that this process may not open (an elevated
        // launcher's) is another launcher all the same.
        return error == ERROR_ACCESS_DENIED ? InstanceLockResult::HeldElsewhere : InstanceLockResult::Unavailable;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return InstanceLockResult::HeldElsewhere;
    }
    // Kept open for the life of the process; the system closes it at the end.
    state_->mutex = mutex;
    return InstanceLockResult::Acquired;
}

bool InstanceGuard::listen(std::function<void()>)
{
    return state_->mutex != nullptr;
}

void InstanceGuard::stopListening()
{
    // A second start reaches the window through the system; while the error
    // box is open its message loop still serves the window.
}

bool InstanceGuard::activateRunningInstance(std::chrono::milliseconds) const
{
    HWND window = ::FindWindowW(state_->name.c_str(), nullptr);
    if (!window)
        return false;
    // Minimise first so that the window comes to the front even from the
    // task bar.
    ::ShowWindow(window, SW_MINIMIZE);
    ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
    return true;
}

const std::string& InstanceGuard::lockName() const
{
    return state_->utf8Name;
}

const std::string& InstanceGuard::channelName() const
{
    return state_->utf8Name;
}

} // namespace orvendal::platform
