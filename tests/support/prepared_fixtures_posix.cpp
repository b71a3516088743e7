/*
 * Makes the fixtures of a kind on first request in a TempDir held by a process-wide map, and
 * answers later requests from that map.
 */
#include "support/prepared_fixtures.h"

#include "support/fixture_makers.h"
#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvendal::test {

std::filesystem::path preparedFixtures(std::string_view kind)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TempDir>, std::less<>> made;
    std::lock_guard lock(mutex);
    auto found = made.find(kind);
    if (found == made.end()) {
        auto dir = std::make_unique<TempDir>();
        // Runs before the emplace, so a throw here leaves no entry and the next call tries again.
        makeFixtures(kind, dir->path());
        found = made.emplace(std::string(kind), std::move(dir)).first;
    }
    return found->second->path();
}

} // namespace orvendal::test
