/*
 * Finds fixtures made beforehand, in a subdirectory named after the kind under a root taken from
 * the environment.
 */
#include "support/prepared_fixtures.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvendal::test {

std::filesystem::path preparedFixtures(std::string_view kind)
{
    const char* root = std::getenv("ORVENDAL_TEST_FIXTURES");
    // An empty value counts as unset; otherwise the path below would be relative to the current
    // directory.
    if (!root || !*root)
        throw std::runtime_error("ORVENDAL_TEST_FIXTURES is not set: run this test through wine-test-host");
    const std::filesystem::path dir = std::filesystem::path(root) / std::string(kind);
    if (!std::filesystem::is_directory(dir))
        throw std::runtime_error("no prepared fixtures of kind " + std::string(kind) + " under " + root);
    return dir;
}

} // namespace orvendal::test
