#pragma once
// Paths as the file list publishes them: relative, '/'-separated, in the
// deployment's ANSI code page (the launcher widens them from it). The server
// holds each gzip copy under exactly these bytes, so the URL the launcher
// builds, the file the host serves and the file the launcher writes agree.
// All functions are thread-safe.

#include "failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvendal::publish {

// Why the launcher must not be given `published` (absolute, '.' or '..' or
// empty components, control characters, backslashes, bytes the code page
// leaves undefined), or nullopt when it is safe.
std::optional<std::string> unsafePathReason(std::string_view published, const char* codePage);

// The published bytes of a relative path found in the game directory
// (UTF-8, '/'-separated). InputProblem, whose message is the reason alone,
// when the name is not UTF-8, cannot be written in the code page, or is
// unsafe as above.
Result<std::string> publishedPathFor(std::string_view utf8Relative, const char* codePage);

// `published` as UTF-8 for messages, with control characters shown as \xNN.
std::string displayPath(std::string_view published, const char* codePage);

} // namespace orvendal::publish
