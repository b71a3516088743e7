// Telling a launcher for this system from one for another, from the file's
// first bytes, as the self-update and the publisher do.

#include "platform/executable_kind.h"

#include "platform/file_system.h"
#include "settings/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace orvendal {
namespace {

using platform::ExecutableKind;

// The start of this test program: an executable of this build's own kind.
std::string ownHead()
{
    std::string head(platform::executableHeadBytes, '\0');
    // EXPECT_NE records a failure but lets the function run on, and ASSERT_NE cannot be used in a
    // function that returns a value, so the null check below is what keeps fread from a null file.
    std::FILE* file = platform::openFile(moduleFilePath(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    // Cut to the bytes really read, so that a short file is not padded with zeros.
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return head;
}

void put16(std::string& bytes, std::size_t at, unsigned value)
{
    // Low byte first, as both formats store it here: 0x8664 becomes 64 86. The caller must leave
    // room for at + 1.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A minimal ELF header: 64-bit, little-endian, of `type` for `machine`.
std::string elfHeader(unsigned type, unsigned machine, char elfClass = 2)
{
    std::string bytes(64, '\0');
    // The literal is split because a hex escape takes every hex digit that follows, and the E
    // would become part of it.
    bytes.replace(0, 4, "\x7f" "ELF");
    bytes[4] = elfClass;
    bytes[5] = 1;
    bytes[6] = 1;
    put16(bytes, 16, type);
    put16(bytes, 18, machine);
    return bytes;
}

// A minimal PE image header at 0x80 for `machine` with `characteristics`.
std::string peHeader(unsigned machine, unsigned characteristics)
{
    // Room for the four-byte signature and the 20-byte file header after it; the characteristics
    // at offset 22 fill the last two bytes.
    std::string bytes(0x80 + 24, '\0');
    bytes.replace(0, 2, "MZ");
    put16(bytes, 0x3C, 0x80);
    // The explicit length keeps the two zero bytes. Without it the string would end after "PE",
    // and replace would shorten the image and shift what follows.
    bytes.replace(0x80, 4, std::string("PE\0\0", 4));
    put16(bytes, 0x84, machine);
    put16(bytes, 0x80 + 22, characteristics);
    return bytes;
}

TEST(ExecutableKind, ThisProgramIsOfThisSystemsKind)
{
    // Checked first, since two Unknown results would satisfy the comparison below.
    EXPECT_NE(platform::thisSystemExecutableKind(), ExecutableKind::Unknown);
    EXPECT_EQ(platform::executableKind(ownHead()), platform::thisSystemExecutableKind());
}

TEST(ExecutableKind, HeadersOfEveryKind)
{
    // The shortened heads still hold the machine field: 40 bytes reach past offset 18, and 0x90
    // bytes past 0x84 but not to the characteristics at 0x96.
    const struct {
        const char* what;
        std::string head;
        ExecutableKind kind;
    } cases[] = {
        {"ELF x86-64 executable", elfHeader(2, 62), ExecutableKind::LinuxX86_64},
        {"ELF x86-64 position-independent", elfHeader(3, 62), ExecutableKind::LinuxX86_64},
        {"ELF relocatable object", elfHeader(1, 62), ExecutableKind::Unknown},
        {"ELF for AArch64", elfHeader(2, 183), ExecutableKind::Unknown},
        {"ELF 32-bit", elfHeader(2, 62, 1), ExecutableKind::Unknown},
        {"ELF header cut short", elfHeader(2, 62).substr(0, 40), ExecutableKind::Unknown},
        {"PE AMD64 executable", peHeader(0x8664, 0x0022), ExecutableKind::WindowsAmd64},
        {"PE AMD64 library", peHeader(0x8664, 0x2022), ExecutableKind::Unknown},
        {"PE for i386", peHeader(0x014C, 0x0102), ExecutableKind::Unknown},
        {"PE object, not an image", peHeader(0x8664, 0x0000), ExecutableKind::Unknown},
        {"PE header past the bytes", peHeader(0x8664, 0x0022).substr(0, 0x90), ExecutableKind::Unknown},
        {"MZ alone", std::string("MZ"), ExecutableKind::Unknown},
        {"a script", std::string("#!/bin/sh\nexec ./game\n"), ExecutableKind::Unknown},
        {"an HTML error page", std::string("<html><body>404 Not Found</body></html>"), ExecutableKind::Unknown},
        {"nothing", std::string(), ExecutableKind::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::executableKind(c.head), c.kind) << c.what;
}

TEST(ExecutableKind, PeOffsetPointingAnywhereIsRefused)
{
    std::string head = peHeader(0x8664, 0x0022);
    // The header at 0x80 stays intact, so only the offset can cause the refusal. The head has 152
    // bytes: 0x79 + 24 is 145, which lies inside but leaves 7 bytes, and 0xFFFFFFFF plus a header
    // size would wrap in 32 bits.
    for (unsigned offset : {0xFFFFFFFFu, 0x7FFFFFFFu, static_cast<unsigned>(head.size()), 0x79u + 24}) {
        head[0x3C] = static_cast<char>(offset & 0xFF);
        head[0x3D] = static_cast<char>((offset >> 8) & 0xFF);
        head[0x3E] = static_cast<char>((offset >> 16) & 0xFF);
        head[0x3F] = static_cast<char>(offset >> 24);
        EXPECT_EQ(platform::executableKind(head), ExecutableKind::Unknown) << offset;
    }
}

TEST(ExecutableKind, Names)
{
    // STREQ compares the characters; EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(platform::executableKindName(ExecutableKind::LinuxX86_64), "linux");
    EXPECT_STREQ(platform::executableKindName(ExecutableKind::WindowsAmd64), "windows");
    EXPECT_STREQ(platform::executableKindName(ExecutableKind::Unknown), "unknown");
}

} // namespace
} // namespace orvendal
