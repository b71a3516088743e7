#pragma once
// Whole-file reads and all-or-nothing writes for the publisher. Paths are the
// native byte paths of Linux. All functions are thread-safe.
//
// A file is written under a temporary name in its target directory and moved
// into place only once it is complete, so a static host never serves half a
// document and a failed run leaves the previous file untouched.

#include "failure.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orvendal::publish {

// "<path>: <what>: <strerror(errnum)>", the form of every file error message.
std::string fileError(const std::filesystem::path& path, std::string_view what, int errnum);

// The whole content of a regular file. InputProblem when it cannot be read,
// is not a regular file, or holds more than `limit` bytes.
Result<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t limit);

// Writes all of `data` to `fd`, retrying short writes. OutputProblem naming
// `path` on failure.
Status writeAll(int fd, const void* data, std::size_t size, const std::filesystem::path& path);

enum class Existing { Keep, Replace };

// Creates `target` with permission bits `mode` and the bytes that `fill`
// writes to the descriptor it is given. With Existing::Keep an existing
// target is an OutputProblem and stays as it was. On any failure nothing is
// left behind under `target` or the temporary name. `fill` runs on the
// calling thread.
Status writeFileAtomically(const std::filesystem::path& target, mode_t mode, Existing existing,
                           const std::function<Status(int fd, const std::filesystem::path& tempPath)>& fill);

// writeFileAtomically with fixed content.
Status writeFileAtomically(const std::filesystem::path& target, mode_t mode, Existing existing,
                           std::string_view content);

} // namespace orvendal::publish
