#pragma once
// What the file system says of a file without its content being read: its
// size, its two times and which file it is. The same facts twice mean that
// nobody wrote the file in between, unless the write fell within one tick of
// the file system's clock, since every write moves the change time and no
// program can set that back (a program may set the modification time to
// anything). The install record (patcher/installed_files.h) keeps them to
// tell which files an update need not read. Any thread; failure is nullopt.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace orvendal::platform {

struct FileFacts {
    std::int64_t size = 0;
    // On this system's own clock and in its own units (Linux: nanoseconds
    // since 1970, Windows: 100 nanoseconds since 1601), so comparable only
    // with facts taken on this system.
    std::int64_t modified = 0; // the data's last write (st_mtim; LastWriteTime)
    std::int64_t changed = 0;  // the last change of data or metadata (st_ctim; ChangeTime)
    // Which file on which volume: Linux the inode and the device; Windows the
    // file id (128 bits where the file system has them, else the 64-bit file
    // index) and the volume's serial number. A file renamed over another is
    // another file.
    std::uint64_t fileIdHigh = 0;
    std::uint64_t fileIdLow = 0;
    std::uint64_t volume = 0;

    bool operator==(const FileFacts&) const = default;
};

// The facts of the regular file `path` names (through a link at its end);
// nullopt when there is none there (nothing, a directory, a device) or the
// system cannot say. Windows asks with no access to the data, so a file
// another program holds without sharing answers too.
std::optional<FileFacts> fileFacts(std::wstring_view path);

// The facts of an open file, as fileFacts gives them for its path.
std::optional<FileFacts> fileFacts(std::FILE* file);

// Names what this system's facts hold ("posix-ns", "windows-filetime"):
// facts kept under another name are no facts of this system.
const char* factsKind();

} // namespace orvendal::platform
