#pragma once
// Launcher files as the publisher reads them: the first bytes of an
// executable for one system (only what tells its kind), filler, and the
// marker of the launcher version it was built as.

#include "platform/executable_kind.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvendal::test {

// The header of an executable of `kind`: a minimal ELF x86-64 or PE AMD64
// header; for Unknown, the first line of a shell script.
std::string executableHead(platform::ExecutableKind kind);

// `size` bytes: the header of `kind`, pseudo-random filler from `seed`, and
// the marker of launcher version `builtAs` at the end.
std::string launcherBytes(std::size_t size, int builtAs, std::uint32_t seed,
                          platform::ExecutableKind kind = platform::ExecutableKind::LinuxX86_64);

} // namespace orvendal::test
