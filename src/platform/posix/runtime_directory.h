#pragma once
// A directory for the user's own runtime files (the instance guard's lock
// and socket). Linux only.

#include <optional>
#include <string>

namespace orvendal::platform {

// `xdgRuntimeDir` when it names a directory owned by this user and closed to
// group and others; otherwise `<fallbackParent>/orvendal-<uid>`, created with
// mode 0700 if missing and accepted only under the same conditions (a real
// directory, not a link). nullopt when neither qualifies.
std::optional<std::string> privateRuntimeDirectory(const char* xdgRuntimeDir, const std::string& fallbackParent);

// privateRuntimeDirectory($XDG_RUNTIME_DIR, "/tmp").
std::optional<std::string> privateRuntimeDirectory();

} // namespace orvendal::platform
