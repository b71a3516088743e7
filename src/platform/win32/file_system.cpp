#include "platform/file_system.h"

#include "platform/text_encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace orvendal::platform {
namespace {

// The wide API wants a terminated string.
std::wstring terminated(std::wstring_view path)
{
    return std::wstring(path);
}

bool isDirectory(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

std::string nativePath(std::wstring_view path)
{
    return toUtf8(path);
}

std::FILE* openFile(std::wstring_view path, const char* mode)
{
    const std::wstring wide = terminated(path);
    if (isDirectory(wide)) {
        errno = EISDIR;
        return nullptr;
    }
    std::wstring wideMode;
    for (const char* c = mode; *c; ++c)
        wideMode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    return ::_wfopen(wide.c_str(), wideMode.c_str());
}

int openReadDescriptor(std::wstring_view path)
{
    const std::wstring wide = terminated(path);
    if (isDirectory(wide))
        return -1;
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void closeDescriptor(int descriptor)
{
    ::_close(descriptor);
}

std::optional<std::int64_t> fileLength(std::FILE* file)
{
    if (!file)
        return std::nullopt;
    const __int64 length = ::_filelengthi64(::_fileno(file));
    if (length < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(length);
}

bool removeFile(std::wstring_view path)
{
    return ::DeleteFileW(terminated(path).c_str()) != 0;
}

bool renameFile(std::wstring_view from, std::wstring_view to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing destination is an error.
    return ::MoveFileExW(terminated(from).c_str(), terminated(to).c_str(), 0) != 0;
}

bool removeDirectory(std::wstring_view path)
{
    return ::RemoveDirectoryW(terminated(path).c_str()) != 0;
}

CreateDirectoryResult createDirectory(std::wstring_view path)
{
    if (::CreateDirectoryW(terminated(path).c_str(), nullptr))
        return CreateDirectoryResult::Created;
    switch (::GetLastError()) {
    case ERROR_ALREADY_EXISTS:
        return CreateDirectoryResult::AlreadyExists;
    case ERROR_ACCESS_DENIED:
        return CreateDirectoryResult::AccessDenied;
    default:
        return CreateDirectoryResult::Failed;
    }
}

std::optional<FileAttributes> fileAttributes(std::wstring_view path)
{
    DWORD attributes = ::GetFileAttributesW(terminated(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return FileAttributes{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

} // namespace orvendal::platform
