#include "patcher/installed_file_mode.h"

#include "platform/file_system.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace orvendal {

namespace {

bool startsLikeProgram(std::wstring_view path)
{
    std::FILE* file = platform::openFile(path, "rb");
    if (!file)
        return false;
    unsigned char head[4] = {};
    std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    static constexpr unsigned char elf[4] = {0x7F, 'E', 'L', 'F'};
    return (n == 4 && std::memcmp(head, elf, 4) == 0) || (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The umask as the kernel reports it; reading it this way, unlike umask(2),
// does not change it for a moment under the other threads' feet.
mode_t processUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

} // namespace

void grantExecuteIfProgram(std::wstring_view path)
{
    if (!startsLikeProgram(path))
        return;
    if (auto mode = platform::fileMode(path))
        platform::setFileMode(path, *mode | (0111 & ~processUmask()));
}

} // namespace orvendal
