/*
 * Builds a text such as "Windows NT 10.0; x64" from the kernel's version and the native processor
 * architecture. A part that cannot be determined is left out, so the caller gets at least "Windows
 * NT" and no failure to handle.
 */
#include "platform/system_name.h"

#include <windows.h>

namespace orvendal::platform {

namespace {
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
} // namespace

std::string systemDescription()
{
    // GetVersionEx answers with the version the manifest claims to know;
    // ntdll's RtlGetVersion tells the truth.
    OSVERSIONINFOW version{};
    // The size must be set before the call, as it tells the system which version structure it is
    // to fill.
    version.dwOSVersionInfoSize = sizeof version;
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    std::string text = "Windows NT";
    if (rtlGetVersion && rtlGetVersion(&version) == 0)
        text += " " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
    // The native variant reports the machine's processor even to a 32-bit process running on
    // 64-bit Windows.
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return text + "; x64";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return text + "; ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return text + "; x86";
    default:
        return text;
    }
}

} // namespace orvendal::platform
