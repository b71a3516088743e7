/*
 * Picks the build directory at run time, treating an empty environment value as unset and falling
 * back to the compiled-in path.
 */
#include "support/build_directory.h"

#include "support/temp_dir.h"

#include <cstdlib>

namespace orvendal::test {

std::filesystem::path buildDirectory()
{
    if (const char* fromEnvironment = std::getenv("ORVENDAL_BUILD_DIR"); fromEnvironment && *fromEnvironment)
        return utf8Path(fromEnvironment);
    return ORVENDAL_TEST_BUILD_DIR;
}

} // namespace orvendal::test
