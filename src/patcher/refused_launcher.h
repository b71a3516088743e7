#pragma once
// The published launcher this launcher refused for not being a program for
// its own system and machine, remembered by its SHA-256 in a small file in
// the program directory (refusedLauncherFileName), so that later starts do
// not fetch the same launcher again and again. Written like the settings
// file: whole, beside itself, put in place in one rename; its whole content
// is the checksum. None of these functions reports an error: a file that
// cannot be read remembers nothing, one that cannot be written or removed
// is passed over. Elevated, nothing is written or removed through a link
// that leads out of the program directory. Patcher thread.

#include <string>

namespace orvendal {

// The remembered checksum; empty when none is.
std::string refusedLauncherChecksum(const std::wstring& programDirectory);

// Remembers `checksum` (64 lower-case hex digits) in place of any other.
void rememberRefusedLauncher(const std::wstring& programDirectory, const std::string& checksum);

// Forgets the remembered checksum: another launcher is published.
void forgetRefusedLauncher(const std::wstring& programDirectory);

} // namespace orvendal
