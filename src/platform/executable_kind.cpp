/*
 * Classifies a file by its header alone, trying ELF first and then PE. Each test checks that the
 * bytes it needs are there before it reads a field, so a short or damaged head ends as Unknown.
 * The fields are put together byte by byte, which gives the same answer whatever the byte order of
 * the machine running the code.
 */
#include "platform/executable_kind.h"

#include <cstdint>

namespace orvendal::platform {

namespace {

// Goes from the last byte to the first, so the bytes 64 86 give 0x8664. The caller must have
// checked that at + size lies within `bytes`; a size above 4 would lose the upper bytes.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool isLinuxX86_64(std::string_view head)
{
    // e_ident: magic, ELFCLASS64, ELFDATA2LSB, EV_CURRENT; then e_type, e_machine.
    constexpr std::size_t elfHeaderSize = 64;
    if (head.size() < elfHeaderSize || head.substr(0, 4) != "\x7f" "ELF" || head[4] != 2 || head[5] != 1 ||
        head[6] != 1)
        return false;
    const std::uint32_t type = littleEndian(head, 16, 2);
    const std::uint32_t machine = littleEndian(head, 18, 2);
    constexpr std::uint32_t executable = 2, sharedObject = 3, x86_64 = 62;
    // A position-independent executable is a shared object by type; a
    // library would be too, but a launcher file is never one.
    return (type == executable || type == sharedObject) && machine == x86_64;
}

bool isWindowsAmd64(std::string_view head)
{
    // 0x40 bytes are needed for the four-byte offset field at 0x3C to be complete.
    if (head.size() < 0x40 || head.substr(0, 2) != "MZ")
        return false;
    // This offset comes from the file and may be anything. Comparing it with the size first keeps
    // the subtraction from wrapping; the 24 bytes are the 4-byte signature and the 20-byte file
    // header.
    const std::uint32_t peOffset = littleEndian(head, 0x3C, 4);
    // Signature, Machine, and the Characteristics of the file header.
    if (peOffset > head.size() || head.size() - peOffset < 24 || head.substr(peOffset, 4) != std::string_view("PE\0\0", 4))
        return false;
    constexpr std::uint32_t amd64 = 0x8664, executableImage = 0x0002, dll = 0x2000;
    const std::uint32_t characteristics = littleEndian(head, peOffset + 22, 2);
    // A DLL carries the executable flag as well, so both bits count: 0x0022 passes, 0x2022 does
    // not.
    return littleEndian(head, peOffset + 4, 2) == amd64 && (characteristics & executableImage) != 0 &&
           (characteristics & dll) == 0;
}

} // namespace

ExecutableKind executableKind(std::string_view head)
{
    if (isLinuxX86_64(head))
        return ExecutableKind::LinuxX86_64;
    if (isWindowsAmd64(head))
        return ExecutableKind::WindowsAmd64;
    return ExecutableKind::Unknown;
}

ExecutableKind thisSystemExecutableKind()
{
#if defined(_WIN32) && defined(__x86_64__)
    return ExecutableKind::WindowsAmd64;
#elif defined(__linux__) && defined(__x86_64__)
    return ExecutableKind::LinuxX86_64;
#else
    return ExecutableKind::Unknown;
#endif
}

const char* executableKindName(ExecutableKind kind)
{
    switch (kind) {
    case ExecutableKind::LinuxX86_64:
        return "linux";
    case ExecutableKind::WindowsAmd64:
        return "windows";
    case ExecutableKind::Unknown:
        // Leaves the switch for the shared return, which also catches a value outside the
        // enumeration.
        break;
    }
    return "unknown";
}

} // namespace orvendal::platform
