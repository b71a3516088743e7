#pragma once
// The file system's clock, for tests whose files must be older than what
// comes next: a file written within one tick of the clock before another
// shows the same time (a tick is up to a few milliseconds on Linux before
// multigrain time stamps, 100 ns to 16 ms on Windows).

#include <cstdint>
#include <filesystem>

namespace orvendal::test {

// Waits until a file written now in `directory` shows a change time later
// than `changed` (platform::FileFacts::changed), at most 5 seconds.
void waitForTheFileClockToPass(const std::filesystem::path& directory, std::int64_t changed);

// Sets the modification time of `file` to `modified` (in the units of
// platform::FileFacts), as a program restoring a time stamp does: Linux
// utimensat, Windows SetFileTime. Throws when the system refuses.
void setModificationTime(const std::filesystem::path& file, std::int64_t modified);

} // namespace orvendal::test
