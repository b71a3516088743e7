#pragma once
// Which system and machine an executable file is for, told from its first
// bytes. Pure rules, compiled on every system: a launcher refuses a
// published launcher it could not start before anything is swapped, and the
// publisher refuses to publish one for another system than the tree's. Any
// thread.

#include <cstddef>
#include <string_view>

namespace orvendal::platform {

enum class ExecutableKind {
    Unknown,      // not an executable this project ships
    LinuxX86_64,  // ELF, 64-bit, little-endian, x86-64, an executable or a position-independent one
    WindowsAmd64, // PE/COFF image for AMD64
};

// Bytes of a file's start that executableKind needs to see: enough for the
// ELF header and for a PE header at the offset linkers put it.
inline constexpr std::size_t executableHeadBytes = 4096;

// The kind of the executable whose first bytes are `head` (at least
// executableHeadBytes of them, or the whole file when it is shorter).
// Unknown for anything else: a script, a library, another machine, a
// truncated or damaged header.
ExecutableKind executableKind(std::string_view head);

// The kind this build's own executables are.
ExecutableKind thisSystemExecutableKind();

// "linux", "windows" or "unknown": how tools and logs name a kind.
const char* executableKindName(ExecutableKind kind);

} // namespace orvendal::platform
