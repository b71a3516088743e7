#pragma once
// Paths as the file list publishes them: relative, '/'-separated, in the
// deployment's ANSI code page (the launcher widens them from it). The server
// holds each gzip copy under exactly these bytes, so the URL the launcher
// builds, the file the host serves and the file the launcher writes agree.
// All functions are thread-safe.

#include "failure.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

// Why the launcher must not be given `published` (absolute, '.' or '..' or
// empty components, control characters, backslashes, bytes the code page
// leaves undefined, a name a Windows launcher cannot hold as it is written:
// a device name, a trailing dot or blank, ':' or another character Windows
// forbids), or nullopt when it is safe.
std::optional<std::string> unsafePathReason(std::string_view published, const char* codePage);

// The published bytes of a relative path found in the game directory
// (UTF-8, '/'-separated). InputProblem, whose message is the reason alone,
// when the name is not UTF-8, cannot be written in the code page, or is
// unsafe as above.
Result<std::string> publishedPathFor(std::string_view utf8Relative, const char* codePage);

// A path of a release that clashes with an earlier one on Windows.
struct NameClash {
    std::size_t index;  // into the paths given
    std::string reason; // names the earlier path
};

// The paths of one release (each safe as above) that a Windows launcher
// could not hold apart from an earlier one in `published`: two spellings of
// one file or directory as Windows compares names (letter case, trailing dots
// and blanks: "Data/x.txt" beside "data/y.txt", "É.txt" beside "é.txt"), a
// name that is a file in one path and a directory in another, and a file
// named like another's download copy ("p.gz" beside "P": the launcher
// downloads P's copy into P.gz, on Windows the same file, and deletes it).
// At most one clash of each kind per path.
std::vector<NameClash> windowsNameClashes(const std::vector<std::string>& published, const char* codePage);

// `published` as UTF-8 for messages, with control characters shown as \xNN.
std::string displayPath(std::string_view published, const char* codePage);

} // namespace orvendal::publish
