#include "platform/ui_language.h"

#include <cstdlib>

namespace orvendal::platform {

std::vector<std::string> userInterfaceLanguages()
{
    // The order in which the C library itself picks the messages' locale;
    // an empty variable counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return {value};
    }
    return {};
}

} // namespace orvendal::platform
