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

// The same as a normal (non-elevated) user starts it: Wine starts every
// process elevated, so the program is started by the Windows build's
// run-limited.exe with the limited token linked to that (its exit code is
// the program's; 125 when it cannot be started so). The Windows build names
// run-limited.exe in ORVENDAL_RUN_LIMITED for the tests it runs; throws
// std::runtime_error when that is not set.
std::vector<std::string> wineCommandAsNormalUser(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments);

// While it lives, the Wine prefix's device `device` ("com1") is the Linux
// file `target`: Wine reaches a device through the link of that name in
// $WINEPREFIX/dosdevices (made from HKLM\Software\Wine\Ports when the
// prefix starts), and follows it on every open. Whether a Windows program
// opened, wrote or deleted the device then shows in that file. The link is
// put back as it was afterwards. Throws std::runtime_error without a prefix.
class WineDeviceRedirect {
public:
    WineDeviceRedirect(const std::string& device, const std::filesystem::path& target);
    ~WineDeviceRedirect();
    WineDeviceRedirect(const WineDeviceRedirect&) = delete;
    WineDeviceRedirect& operator=(const WineDeviceRedirect&) = delete;

private:
    std::filesystem::path link_;
    std::filesystem::path previous_; // empty when there was no link
};

} // namespace orvendal::test
