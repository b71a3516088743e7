#pragma once
#include <filesystem>

namespace orvendal::test {

// The build directory of the running tests ($ORVENDAL_BUILD_DIR, or the one
// the support library was configured in). It holds the build's demo keys
// (demo-keys/) and tools.
std::filesystem::path buildDirectory();

} // namespace orvendal::test
