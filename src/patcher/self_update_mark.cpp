/*
 * Carries the self-update mark in an environment variable, which taking the mark also clears for
 * programs started later.
 */
#include "patcher/self_update_mark.h"

#include "platform/process.h"

#include <cstdlib>

namespace orvendal {
namespace {

constexpr char markVariable[] = "ORVENDAL_STARTED_BY_SELF_UPDATE";

} // namespace

bool takeSelfUpdateMark()
{
    const char* value = std::getenv(markVariable);
    // Worked out before the variable is cleared, since getenv's pointer may not survive a change
    // to the environment; unset and empty both count as unmarked.
    const bool marked = value && *value;
    platform::setStartedProgramsVariable(markVariable, std::nullopt);
    return marked;
}

void markStartsAsSelfUpdate(bool marked)
{
    platform::setStartedProgramsVariable(markVariable, marked ? std::optional<std::string>("1") : std::nullopt);
}

} // namespace orvendal
