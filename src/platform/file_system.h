#pragma once
// The file layer: wide local paths in, the system's file API out. Paths are
// built with backslashes; both backslash and slash separate directories.
// Every function is thread-safe and reports failure through its result.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace orvendal::platform {

// The path as the system names it, in UTF-8, for logs and for programs that
// take narrow paths. Linux: backslashes become slashes.
std::string nativePath(std::wstring_view path);

// Opens a file like fopen ("rb", "wb", "r", "a", ...). nullptr on failure,
// and for a directory in every mode.
std::FILE* openFile(std::wstring_view path, const char* mode);

// Opens a file for reading as a C runtime file descriptor in binary mode
// (for libraries that read descriptors). -1 on failure or for a directory.
int openReadDescriptor(std::wstring_view path);
void closeDescriptor(int descriptor);

// Size in bytes of an open file; nullopt when it cannot be determined.
std::optional<std::int64_t> fileLength(std::FILE* file);

// Deletes a file (never a directory). False if it did not exist or could not go.
bool removeFile(std::wstring_view path);

// Renames without ever replacing an existing destination (as the original
// platform's rename does): false when `to` exists or the rename fails.
bool renameFile(std::wstring_view from, std::wstring_view to);

// Removes an empty directory. False otherwise.
bool removeDirectory(std::wstring_view path);

enum class CreateDirectoryResult { Created, AlreadyExists, AccessDenied, Failed };
CreateDirectoryResult createDirectory(std::wstring_view path);

struct FileAttributes {
    bool isDirectory = false;
};
// nullopt when the path does not exist or cannot be queried.
std::optional<FileAttributes> fileAttributes(std::wstring_view path);

} // namespace orvendal::platform
