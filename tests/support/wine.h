#pragma once
// Running Windows programs of the Windows build under Wine from the Linux
// side of a test. The Wine prefix is the one in $WINEPREFIX, which the
// Windows test suite creates once per run (tests/wine/wine_prefix.sh).

#include <filesystem>
#include <string>
#include <vector>

namespace orvendal::test {

// How a Windows program names a Linux path: the prefix maps drive Z: to the
// root of the Linux file system ("/tmp/x" is "Z:\tmp\x").
std::string windowsPath(const std::filesystem::path& linuxPath);

// The command line that runs the Windows program `program` with
// `arguments` under Wine.
std::vector<std::string> wineCommand(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace orvendal::test
