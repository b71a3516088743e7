#pragma once
// Which system a launcher file is for. A launcher that downloads one for
// another system cannot start it, so a tree publishes launchers of one
// system only: the one its latest_launcher.exe is for, or the one --system
// names.

#include "failure.h"
#include "platform/executable_kind.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvendal::publish {

// The kind of executable `file` is, from its first bytes. InputProblem
// naming the file when it cannot be read.
Result<platform::ExecutableKind> executableKindOf(const std::filesystem::path& file);

// The kind the --system value names ("linux" or "windows"); nullopt when the
// option is absent. Usage failure for any other value.
Result<std::optional<platform::ExecutableKind>> systemOption(std::optional<std::string_view> value);

// Refuses `file`, of kind `kind`, as the tree's launcher: when it is of no
// kind this project ships, when `system` names another kind, or when the
// latest_launcher.exe in `channelDirectory` (channel_tree.h: each channel
// publishes a launcher of its own) is for another system than `kind`. A
// latest_launcher.exe of no known kind tells nothing and is not held
// against it. InputProblem naming the file.
Status checkLauncherSystem(const std::filesystem::path& channelDirectory, const std::filesystem::path& file,
                           platform::ExecutableKind kind, std::optional<platform::ExecutableKind> system);

} // namespace orvendal::publish
