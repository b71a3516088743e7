#include "platform/file_system.h"

#include "platform/text_encoding.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::platform {

std::string nativePath(std::wstring_view path)
{
    std::wstring slashed(path);
    for (auto& c : slashed)
        if (c == L'\\')
            c = L'/';
    return toUtf8(slashed);
}

std::FILE* openFile(std::wstring_view path, const char* mode)
{
    std::string native = nativePath(path);
    // Opening a directory for reading succeeds on Linux; the original platform refuses.
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(native.c_str(), mode);
}

bool removeFile(std::wstring_view path)
{
    return ::unlink(nativePath(path).c_str()) == 0;
}

bool renameFile(std::wstring_view from, std::wstring_view to)
{
    return ::renameat2(AT_FDCWD, nativePath(from).c_str(), AT_FDCWD, nativePath(to).c_str(), RENAME_NOREPLACE) == 0;
}

bool removeDirectory(std::wstring_view path)
{
    return ::rmdir(nativePath(path).c_str()) == 0;
}

CreateDirectoryResult createDirectory(std::wstring_view path)
{
    if (::mkdir(nativePath(path).c_str(), 0777) == 0)
        return CreateDirectoryResult::Created;
    switch (errno) {
    case EEXIST:
        return CreateDirectoryResult::AlreadyExists;
    case EACCES:
    case EPERM:
        return CreateDirectoryResult::AccessDenied;
    default:
        return CreateDirectoryResult::Failed;
    }
}

std::optional<FileAttributes> fileAttributes(std::wstring_view path)
{
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0)
        return std::nullopt;
    return FileAttributes{S_ISDIR(st.st_mode)};
}

std::optional<mode_t> fileMode(std::wstring_view path)
{
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

bool setFileMode(std::wstring_view path, mode_t mode)
{
    return ::chmod(nativePath(path).c_str(), mode) == 0;
}

} // namespace orvendal::platform
