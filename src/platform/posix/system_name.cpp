/*
 * Builds a one-line description from uname's system name, release and machine, or plain "Linux"
 * when uname fails.
 */
#include "platform/system_name.h"

#include <sys/utsname.h>

namespace orvendal::platform {

std::string systemDescription()
{
    utsname name{};
    if (::uname(&name) != 0)
        return "Linux";
    return std::string(name.sysname) + " " + name.release + "; " + name.machine;
}

} // namespace orvendal::platform
