#pragma once
// The file layer: wide local paths in, the system's file API out. Paths are
// built with backslashes; both backslash and slash separate directories.
// Every function is thread-safe and reports failure through its result.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvendal::platform {

// The path as the system names it, for programs that take narrow paths (and
// for logs, which show what is no UTF-8 as U+FFFD). Linux: backslashes become
// slashes, and the result is bytes: characters in UTF-8, and each unit
// U+DC80-U+DCFF that widePath carries written back as the one byte 0x80-0xFF
// it stands for. Windows: UTF-8.
std::string nativePath(std::wstring_view path);

// A narrow path as the system names it (a command-line argument, say) in the
// wide form the file layer takes; nativePath(widePath(p)) == p. Linux: a path
// is bytes, not necessarily UTF-8: each valid UTF-8 character becomes itself
// and every other byte (0x80-0xFF) the one unit U+DC80-U+DCFF, which is no
// character, so that a name in another encoding (a Latin-1 directory name)
// still reaches the system unchanged; toUtf8 shows such a unit as U+FFFD.
// Windows, whose narrow paths are UTF-8 (commandLineArguments): fromUtf8.
std::wstring widePath(std::string_view native);

// Why this system cannot hold the relative path `relativePath` (either
// separator splits it) as the file it names, or nullptr when it can.
// Windows: a component it would take for a device or change
// (windowsPathProblem, platform/windows_names.h); Linux holds every name.
const char* namingProblem(std::wstring_view relativePath);

// The form in which this system's files compare relative paths: paths with
// the same key name one file. Windows: windowsFileKey (case and trailing
// dots and blanks do not count); Linux: the path with backslashes as
// slashes, character for character otherwise.
std::wstring sameFileKey(std::wstring_view relativePath);

// Opens a file like fopen ("rb", "wb", "r", "a", ...). nullptr on failure,
// and for a directory in every mode. A FIFO, socket or device found at the
// path is never opened (a FIFO would block the caller until its other end
// comes, a device may act on being opened): nullptr too. Programs started
// later do not inherit the file.
std::FILE* openFile(std::wstring_view path, const char* mode);

// Opens a file for reading as a C runtime file descriptor in binary mode
// (for libraries that read descriptors). -1 on failure, and for a directory,
// FIFO, socket or device as openFile.
int openReadDescriptor(std::wstring_view path);
void closeDescriptor(int descriptor);

// Size in bytes of an open file; nullopt when it cannot be determined.
std::optional<std::int64_t> fileLength(std::FILE* file);

// Moves an open file's position to `offset` bytes from its start (files
// beyond 2 GiB too). False on failure.
bool seekFile(std::FILE* file, std::int64_t offset);

// Writes the stream's buffered data and cuts the open file to `length`
// bytes, leaving its position where it was. False on failure, with errno set.
bool truncateFile(std::FILE* file, std::int64_t length);

// Deletes a file (never a directory). False if it did not exist or could not go.
bool removeFile(std::wstring_view path);

// Renames without ever replacing an existing destination (as the original
// platform's rename does): false when `to` exists or the rename fails.
bool renameFile(std::wstring_view from, std::wstring_view to);

// Replaces `to` with `from` in one step: whoever opens `to` finds the old
// file or the new one, never a mix or nothing (rename(2); Windows: MoveFileExW
// replacing and writing through). False, with `to` as it was, when it fails
// (Windows: `to` is in use).
bool replaceFile(std::wstring_view from, std::wstring_view to);

// The file a write to `path` reaches: `path` itself, or, when `path` is a
// link, the file the link leads to (every link on the way resolved). A link
// that leads nowhere gives `path` itself.
std::wstring linkedFile(std::wstring_view path);

// Writes the stream's buffered data and has the system put the file's data on
// the disk (fsync; Windows: FlushFileBuffers). False when either fails, with
// errno set.
bool flushToDisk(std::FILE* file);

// Writes the stream's buffered data so that a later flushFileSystem puts it
// on the disk: Linux leaves that to it (one syncfs costs far less than an
// fsync per file), Windows, which has no such call for ordinary users,
// flushes the file now. False when it fails, with errno set.
bool flushForFileSystem(std::FILE* file);

// Writes the stream's buffered data and has the system start putting what the
// file holds on the disk without waiting for it (Linux: sync_file_range), so
// that the flush that ends the file finds little left to write. Only a hint:
// the data is on the disk only after that flush. Windows has no such call and
// only writes the buffered data. False when writing that fails, with errno set.
bool startWriteback(std::FILE* file);

// Has the system put on the disk every file written through
// flushForFileSystem on the file system holding `path`, and every name
// changed there (Linux: syncfs). False when it fails, with errno set.
bool flushFileSystem(std::wstring_view path);

// Has the system put every change to the directory `directory` on the disk:
// names created, renamed or removed in it (Linux: fsync of the directory;
// Windows keeps names on disk by itself). False when it fails.
bool flushDirectory(std::wstring_view directory);

// A second name for the existing file `from`, without touching it: a hard
// link, or a copy where the file system has none. False when `to` exists or
// it fails (nothing is left at `to` then).
bool linkOrCopyFile(std::wstring_view from, std::wstring_view to);

// Bytes this user may still write on the file system holding `path`;
// nullopt when the system cannot say.
std::optional<std::uint64_t> freeSpace(std::wstring_view path);

// Removes an empty directory. False otherwise.
bool removeDirectory(std::wstring_view path);

enum class CreateDirectoryResult { Created, AlreadyExists, AccessDenied, Failed };
CreateDirectoryResult createDirectory(std::wstring_view path);

struct FileAttributes {
    bool isDirectory = false;
};
// nullopt when the path does not exist or cannot be queried.
std::optional<FileAttributes> fileAttributes(std::wstring_view path);

// Whether `path` names `directory` or something beneath it once every link on
// it is resolved the way the system resolves it when the path is used: every
// directory on it, and its last component too when `throughLastComponent`
// (opening a file goes through a link there; deleting or renaming one does
// not). Components that do not exist yet count as the plain names they are.
// False when the existing part cannot be resolved (a dangling link, a loop, a
// directory that cannot be searched) or `directory` itself cannot. Links are
// symbolic links on Linux, symbolic links and junctions on Windows. Checked
// at the moment of the call: a link made afterwards is not seen.
bool resolvesWithin(std::wstring_view path, std::wstring_view directory, bool throughLastComponent);

// One path for allResolveWithin.
struct PathUse {
    std::wstring_view path;
    bool throughLastComponent;
};

// resolvesWithin for each of `uses`; true when every one is within. Paths
// in one directory share one look at that directory, so that checking a
// file and the names beside it costs little more than checking the file.
bool allResolveWithin(std::span<const PathUse> uses, std::wstring_view directory);

} // namespace orvendal::platform
