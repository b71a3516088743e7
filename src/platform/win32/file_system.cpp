#include "platform/file_system.h"

#include "platform/text_encoding.h"
#include "platform/win32/system_path.h"
#include "platform/windows_names.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace orvendal::platform {
namespace {

// What every call of the file API is given (system_path.h). A device gives
// an empty path, which every call refuses.
std::wstring apiPath(std::wstring_view path)
{
    return systemPath(path).value_or(std::wstring());
}

bool isDirectory(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// The final path of what exists at `path`, every link and junction on it
// resolved (the last component too when `follow`); nullopt when it cannot be
// opened, with the system's error code in `error`.
std::optional<std::wstring> finalPath(const std::wstring& path, bool follow, DWORD& error)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = ::CreateFileW(apiPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return std::nullopt;
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    }
    error = length == 0 ? ::GetLastError() : 0;
    ::CloseHandle(handle);
    if (length == 0 || length >= name.size())
        return std::nullopt;
    name.resize(length);
    while (!name.empty() && isSeparator(name.back()))
        name.pop_back();
    return name;
}

// `path` with its links resolved as resolvesWithin describes; components that
// do not exist are kept as names.
std::optional<std::wstring> resolvedPath(const std::wstring& path, bool followLast)
{
    // Another thread may create the path between the two looks (the file
    // update works on several files at once): what appears then is looked
    // at again, a few times at most.
    for (int look = 0; followLast; ++look) {
        DWORD error = 0;
        if (std::optional<std::wstring> resolved = finalPath(path, true, error))
            return resolved;
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) || look == 3)
            return std::nullopt;
        const DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            break; // nothing there: the name counts as it is
        // A link that does not resolve is dangling, and a write would create
        // its target wherever it points.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return std::nullopt;
    }
    std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos)
        return std::nullopt;
    std::wstring parent = path.substr(0, last);
    const std::wstring name = path.substr(last + 1);
    if (parent.empty() || parent.back() == L':')
        parent += L'\\';
    // A root that does not resolve has no parent to fall back on.
    if (parent.size() >= path.size())
        return std::nullopt;
    if (name.empty())
        return resolvedPath(parent, true);
    if (name == L"." || name == L"..")
        return std::nullopt;
    std::optional<std::wstring> base = resolvedPath(parent, true);
    if (!base)
        return std::nullopt;
    return *base + L'\\' + name;
}

} // namespace

std::string nativePath(std::wstring_view path)
{
    return toUtf8(path);
}

std::wstring widePath(std::string_view native)
{
    return fromUtf8(native);
}

const char* namingProblem(std::wstring_view relativePath)
{
    return windowsPathProblem(relativePath);
}

std::wstring sameFileKey(std::wstring_view relativePath)
{
    return windowsFileKey(relativePath);
}

std::FILE* openFile(std::wstring_view path, const char* mode)
{
    const std::wstring wide = apiPath(path);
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
    const std::wstring wide = apiPath(path);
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

bool seekFile(std::FILE* file, std::int64_t offset)
{
    return file && offset >= 0 && ::_fseeki64(file, offset, SEEK_SET) == 0;
}

bool truncateFile(std::FILE* file, std::int64_t length)
{
    return file && length >= 0 && std::fflush(file) == 0 && ::_chsize_s(::_fileno(file), length) == 0;
}

bool removeFile(std::wstring_view path)
{
    return ::DeleteFileW(apiPath(path).c_str()) != 0;
}

bool renameFile(std::wstring_view from, std::wstring_view to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing destination is an error.
    return ::MoveFileExW(apiPath(from).c_str(), apiPath(to).c_str(), 0) != 0;
}

bool replaceFile(std::wstring_view from, std::wstring_view to)
{
    return ::MoveFileExW(apiPath(from).c_str(), apiPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool removeDirectory(std::wstring_view path)
{
    return ::RemoveDirectoryW(apiPath(path).c_str()) != 0;
}

CreateDirectoryResult createDirectory(std::wstring_view path)
{
    if (::CreateDirectoryW(apiPath(path).c_str(), nullptr))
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
    DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return FileAttributes{(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool resolvesWithin(std::wstring_view path, std::wstring_view directory, bool throughLastComponent)
{
    // A device is never within.
    if (!systemPath(path))
        return false;
    DWORD error = 0;
    const std::optional<std::wstring> base = finalPath(std::wstring(directory), true, error);
    const std::optional<std::wstring> target = resolvedPath(std::wstring(path), throughLastComponent);
    if (!base || !target || target->size() < base->size())
        return false;
    // Names compare as the file system compares them: without regard to case.
    if (::CompareStringOrdinal(target->data(), static_cast<int>(base->size()), base->data(),
                               static_cast<int>(base->size()), TRUE) != CSTR_EQUAL)
        return false;
    return target->size() == base->size() || isSeparator((*target)[base->size()]);
}

bool allResolveWithin(std::span<const PathUse> uses, std::wstring_view directory)
{
    // Each path whole: the system hands its final path over in one call, so
    // a shared look at the directory would save little.
    for (const PathUse& use : uses)
        if (!resolvesWithin(use.path, directory, use.throughLastComponent))
            return false;
    return true;
}

std::wstring linkedFile(std::wstring_view path)
{
    const DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::wstring(path);
    DWORD error = 0;
    return finalPath(std::wstring(path), true, error).value_or(std::wstring(path));
}

bool flushToDisk(std::FILE* file)
{
    if (!file || std::fflush(file) != 0)
        return false;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !::FlushFileBuffers(handle)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool flushForFileSystem(std::FILE* file)
{
    return flushToDisk(file);
}

bool startWriteback(std::FILE* file)
{
    // The cache manager writes in its own time; nothing here starts it
    // without waiting.
    return file && std::fflush(file) == 0;
}

bool flushFileSystem(std::wstring_view)
{
    // Each file was flushed as it was written, each name moved through.
    return true;
}

bool flushDirectory(std::wstring_view)
{
    // NTFS logs its names; a write-through move is on disk when it returns.
    return true;
}

bool linkOrCopyFile(std::wstring_view from, std::wstring_view to)
{
    const std::wstring source = apiPath(from);
    const std::wstring target = apiPath(to);
    if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr))
        return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    return ::CopyFileW(source.c_str(), target.c_str(), TRUE) != 0;
}

std::optional<std::uint64_t> freeSpace(std::wstring_view path)
{
    // The nearest directory that exists answers for the volume.
    std::wstring directory = apiPath(path);
    if (directory.empty())
        return std::nullopt;
    ULARGE_INTEGER available{};
    while (!::GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) {
        const std::size_t separator = directory.find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator == 0)
            return std::nullopt;
        directory.resize(separator);
    }
    return static_cast<std::uint64_t>(available.QuadPart);
}

} // namespace orvendal::platform
