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

int openReadDescriptor(std::wstring_view path)
{
    int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeDescriptor(int descriptor)
{
    ::close(descriptor);
}

std::optional<std::int64_t> fileLength(std::FILE* file)
{
    struct stat st {};
    if (!file || ::fstat(::fileno(file), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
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

} // namespace orvendal::platform
