// instance-holder.exe: holds the launcher's instance lock without a window,
// as a launcher that is still starting does. Writes "held" once it holds it
// and keeps it until it is ended.

#include "platform/instance_guard.h"
#include "settings/build_settings.h"

#include <cstdio>

#include <windows.h>

int main()
{
    using namespace orvendal;
    platform::InstanceGuard guard("", instanceMutexName);
    if (guard.lock() != platform::InstanceLockResult::Acquired)
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    ::Sleep(INFINITE);
}
