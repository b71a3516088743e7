/*
 * Adds execute bits to an open file whose first bytes mark it as a program, or copies one file's
 * mode to another; when the deciding file cannot be read, nothing changes, and no failure is
 * reported.
 */
#include "platform/file_permissions.h"

#include "platform/file_system.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::platform {
namespace {

bool startsLikeProgram(int descriptor)
{
    unsigned char head[4] = {};
    // Leaves the stream's position alone, but sees only bytes already flushed to the descriptor.
    const ssize_t n = ::pread(descriptor, head, sizeof head, 0);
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

std::optional<mode_t> fileMode(std::wstring_view path)
{
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0)
        return std::nullopt;
    // Drops the file type, keeps set-user-ID, set-group-ID and sticky bits.
    return st.st_mode & 07777;
}

} // namespace

// Existing bits stay: under umask 022 a mode of 0644 becomes 0755, under 077 only 0744.
void grantExecuteIfProgram(std::FILE* file)
{
    const int descriptor = ::fileno(file);
    struct stat st {};
    if (!startsLikeProgram(descriptor) || ::fstat(descriptor, &st) != 0)
        return;
    ::fchmod(descriptor, (st.st_mode & 07777) | (0111 & ~processUmask()));
}

void copyFilePermissions(std::wstring_view from, std::wstring_view to)
{
    if (auto mode = fileMode(from))
        ::chmod(nativePath(to).c_str(), *mode);
}

} // namespace orvendal::platform
