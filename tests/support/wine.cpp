#include "support/wine.h"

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

} // namespace orvendal::test
