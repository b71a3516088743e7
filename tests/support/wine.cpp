#include "support/wine.h"

#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {

std::string windowsPath(const std::filesystem::path& linuxPath)
{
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
    std::vector<std::string> command{"wine", starter, windowsPath(program)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace orvendal::test
