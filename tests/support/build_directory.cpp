/*
 * Resolves the tests' build and source trees and other environment values at run time. For the two
 * trees a non-empty environment variable wins over the path compiled in as a macro, and an empty
 * one counts as unset. A required value has no such fallback and throws instead.
 */
#include "support/build_directory.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {

std::filesystem::path buildDirectory()
{
    if (const char* fromEnvironment = std::getenv("ORVENDAL_BUILD_DIR"); fromEnvironment && *fromEnvironment)
        return utf8Path(fromEnvironment);
    return ORVENDAL_TEST_BUILD_DIR;
}

std::filesystem::path sourceDirectory()
{
    if (const char* fromEnvironment = std::getenv("ORVENDAL_SOURCE_DIR"); fromEnvironment && *fromEnvironment)
        return utf8Path(fromEnvironment);
    return ORVENDAL_TEST_SOURCE_DIR;
}

std::string requiredEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: start the test through ctest (ctest --test-dir "
                                                     "BUILD -R TEST), which sets it as the test's CMakeLists.txt says");
    return value;
}

} // namespace orvendal::test
