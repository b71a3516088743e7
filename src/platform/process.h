#pragma once
// Processes: the running executable, detached starts and the desktop handler.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal::platform {

// Absolute path of the running executable (UTF-8, from /proc/self/exe); empty on failure.
std::string executablePath();

// Starts `program` with `arguments` in a new session, not waited for; stdin is
// /dev/null, stdout and stderr are inherited. True only when exec succeeded.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments);

// Opens `target` (a file path or URL) with the desktop's default handler
// (xdg-open), never through a shell. True when the handler was started.
bool openWithDefaultHandler(const std::string& target);

// Whether `path` is a regular file the caller may execute.
bool isExecutableFile(const std::string& path);

// Whether the process runs with effective user id 0.
bool isElevated();

// Ends the process at once with `code`, without running destructors.
[[noreturn]] void exitProcess(int code);

} // namespace orvendal::platform
