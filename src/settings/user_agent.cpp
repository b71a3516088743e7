/*
 * Joins version and system description in a function-local static, so the system is asked once and
 * the returned reference stays valid.
 */
#include "settings/user_agent.h"

#include "settings/build_settings.h"
#include "platform/system_name.h"
#include "platform/text_encoding.h"

namespace orvendal {

const std::string& userAgent()
{
    static const std::string agent = "Orvendal/" + platform::toUtf8(std::wstring(launcherVersionText)) + " (" +
                                     platform::systemDescription() + ")";
    return agent;
}

} // namespace orvendal
