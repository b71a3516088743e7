#pragma once
// The file layer: wide paths with backslashes or slashes in, POSIX calls out.
// Every function is thread-safe and reports failure through its result.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orvendal::platform {

// Backslashes become slashes, wide text becomes UTF-8.
std::string nativePath(std::wstring_view path);

// fopen on the native path ("rb", "wb", "r", "a", ...). nullptr on failure.
std::FILE* openFile(std::wstring_view path, const char* mode);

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

// Permission bits of an existing path; nullopt when it cannot be read.
std::optional<mode_t> fileMode(std::wstring_view path);
bool setFileMode(std::wstring_view path, mode_t mode);

} // namespace orvendal::platform
