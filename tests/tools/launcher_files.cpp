/*
 * Builds launcher files in memory for tests: a header that tells the system, filler that depends
 * only on the seed, and the version marker last.
 */
#include "tools/launcher_files.h"

namespace orvendal::test {
namespace {

// Low byte first, as both headers need it: 0x8664 becomes 64 86. Both bytes must already exist.
void put16(std::string& bytes, std::size_t at, unsigned value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

} // namespace

std::string executableHead(platform::ExecutableKind kind)
{
    switch (kind) {
    case platform::ExecutableKind::LinuxX86_64: {
        // 64-bit, little-endian, version 1; a position-independent executable for x86-64.
        std::string bytes(64, '\0');
        // The literal is split because \x7f would otherwise take the E as another hex digit.
        bytes.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
        put16(bytes, 16, 3);
        put16(bytes, 18, 62);
        return bytes;
    }
    case platform::ExecutableKind::WindowsAmd64: {
        // The PE header where linkers put it, for AMD64, an executable image.
        std::string bytes(0x80 + 24, '\0');
        bytes.replace(0, 2, "MZ");
        // The field at 0x3C holds the offset of the PE signature.
        put16(bytes, 0x3C, 0x80);
        bytes.replace(0x80, 4, std::string("PE\0\0", 4));
        put16(bytes, 0x84, 0x8664);
        put16(bytes, 0x80 + 22, 0x0022);
        return bytes;
    }
    case platform::ExecutableKind::Unknown:
        break;
    }
    return "#!/bin/sh\n";
}

std::string launcherBytes(std::size_t size, int builtAs, std::uint32_t seed, platform::ExecutableKind kind)
{
    const std::string marker = "ORVENDAL-LAUNCHER-VERSION=" + std::to_string(builtAs) + ";";
    std::string bytes = executableHead(kind);
    std::uint32_t state = seed * 2654435761u + 1;
    // A size below header plus marker (64 + 28 = 92 for ELF and version 7) gets no filler and a
    // longer result.
    while (bytes.size() + marker.size() < size) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    return bytes + marker;
}

} // namespace orvendal::test
