#include "patcher/elevated_changes.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace orvendal {

bool mayChange(const std::wstring& programDirectory, const std::wstring& path, LinkAtEnd linkAtEnd)
{
    if (!platform::isElevated())
        return true;
    return platform::resolvesWithin(path, programDirectory, linkAtEnd == LinkAtEnd::Followed);
}

} // namespace orvendal
