/*
 * Both checks pass everything in an unelevated process and otherwise ask the platform layer
 * whether the resolved path stays inside the program directory.
 */
#include "patcher/elevated_changes.h"

#include "platform/file_system.h"
#include "platform/process.h"

#include <vector>

namespace orvendal {

bool mayChange(const std::wstring& programDirectory, const std::wstring& path, LinkAtEnd linkAtEnd)
{
    // Unelevated, the path is not looked at, so true says nothing about where it leads.
    if (!platform::isElevated())
        return true;
    return platform::resolvesWithin(path, programDirectory, linkAtEnd == LinkAtEnd::Followed);
}

bool mayChangeAll(const std::wstring& programDirectory, std::initializer_list<Change> changes)
{
    if (!platform::isElevated())
        return true;
    std::vector<platform::PathUse> uses;
    uses.reserve(changes.size());
    for (const Change& change : changes)
        uses.push_back({change.path, change.linkAtEnd == LinkAtEnd::Followed});
    return platform::allResolveWithin(uses, programDirectory);
}

} // namespace orvendal
