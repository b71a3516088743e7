#pragma once
// Where the running tests find their build and source trees, and the other
// values ctest hands them in the environment (tests/CMakeLists.txt).

#include <filesystem>
#include <string>

namespace orvendal::test {

// The build directory of the running tests ($ORVENDAL_BUILD_DIR, or the one
// the support library was configured in). It holds the build's demo keys
// (demo-keys/) and tools.
std::filesystem::path buildDirectory();

// The source tree of the running tests ($ORVENDAL_SOURCE_DIR, or the one the
// support library was configured from).
std::filesystem::path sourceDirectory();

// The value of the environment variable `name`, which ctest sets for the
// tests that need it. Unset or empty, it throws std::runtime_error naming the
// variable and saying how to run the test with it, so that a test started by
// hand fails with what is missing.
std::string requiredEnvironment(const char* name);

} // namespace orvendal::test
