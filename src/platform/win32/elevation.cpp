#include "platform/elevation.h"

#include "platform/log.h"
#include "platform/win32/quoted_argument.h"

#include <windows.h>
#include <shellapi.h>

namespace orvendal::platform {
bool startElevated(std::wstring_view executable, const std::vector<std::string>& arguments, const std::string&)
{
    const std::wstring parameters = quotedArguments(arguments);
    // As it is: a round trip through UTF-8 would turn a lone surrogate in a
    // directory's name into U+FFFD, a directory that does not exist.
    const std::wstring file(executable);
    // The system asks the user (UAC); the call returns once the prompt is
    // answered, with failure when the user declined.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWDEFAULT;
    if (!::ShellExecuteExW(&info)) {
        const DWORD error = ::GetLastError();
        logLine(error == ERROR_CANCELLED ? "Elevated start refused"
                                         : "Elevated start failed: system error " + std::to_string(error));
        return false;
    }
    logLine("Elevated start accepted");
    return true;
}

} // namespace orvendal::platform
