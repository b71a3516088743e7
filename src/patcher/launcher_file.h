#pragma once
// The launcher's small files of its own in the program directory (the refused
// launcher, the speed limit, the rollout bucket, the chosen branch): read
// whole when short, written like the settings file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal {

// The first `most` + 1 bytes of the program directory's file `name` (a
// settings/build_settings.h name, "\\file.txt"), so that a caller can tell a
// file longer than any it writes; nothing when it cannot be opened. Any thread.
std::optional<std::string> readLauncherFile(const std::wstring& programDirectory, std::wstring_view name,
                                            std::size_t most);

// Replaces the file `name` with `content`: staged, renamed over it, the
// directory flushed. Nothing is written where this run may not change the
// name (a link leading out; elevated_changes.h). False when it was not
// written. Any thread.
bool writeLauncherFile(const std::wstring& programDirectory, std::wstring_view name, std::string_view content);

} // namespace orvendal
