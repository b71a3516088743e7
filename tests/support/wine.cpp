/*
 * Translates paths and builds command lines for running Windows programs under Wine, and redirects
 * a device of the prefix for the life of an object. The command functions only return argument
 * lists; the caller runs them.
 */
#include "support/wine.h"

#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {

std::string windowsPath(const std::filesystem::path& linuxPath)
{
    // Made absolute and normalized first, so "/tmp/a/../x" becomes "Z:\tmp\x".
    std::string path = std::filesystem::absolute(linuxPath).lexically_normal().string();
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

std::vector<std::string> wineCommand(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"wine", program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> wineCommandAsNormalUser(const std::filesystem::path& program,
                                                 const std::vector<std::string>& arguments)
{
    const char* starter = std::getenv("ORVENDAL_RUN_LIMITED");
    if (!starter || !*starter)
        throw std::runtime_error("ORVENDAL_RUN_LIMITED does not name run-limited.exe of the Windows build");
    // The program's path is translated because run-limited.exe, itself a Windows program, receives
    // it as an argument.
    std::vector<std::string> command{"wine", starter, windowsPath(program)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

WineDeviceRedirect::WineDeviceRedirect(const std::string& device, const std::filesystem::path& target)
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix)
        throw std::runtime_error("WINEPREFIX is not set");
    link_ = std::filesystem::path(prefix) / "dosdevices" / device;
    std::error_code error;
    // Without a link this fails and leaves previous_ empty, which tells the destructor to restore
    // nothing.
    previous_ = std::filesystem::read_symlink(link_, error);
    // The old link has to go first, since create_symlink fails when the name exists.
    std::filesystem::remove(link_, error);
    // A relative target would be resolved from the dosdevices directory, hence the absolute path.
    std::filesystem::create_symlink(std::filesystem::absolute(target), link_);
}

WineDeviceRedirect::~WineDeviceRedirect()
{
    // The error_code overloads keep file system errors from being thrown out of the destructor.
    std::error_code error;
    std::filesystem::remove(link_, error);
    if (!previous_.empty())
        std::filesystem::create_symlink(previous_, link_, error);
}

} // namespace orvendal::test
