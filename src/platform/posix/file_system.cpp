#include "platform/file_system.h"

#include "platform/utf8_codec.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace orvendal::platform {
namespace {

// Units that carry a path byte which is no UTF-8: U+DC80 to U+DCFF.
constexpr std::uint32_t carriedByteBase = 0xDC00;

bool isCarriedByte(std::uint32_t unit)
{
    return unit >= carriedByteBase + 0x80 && unit <= carriedByteBase + 0xFF;
}

// open(2) flags for an fopen mode; nullopt for a mode fopen would refuse.
std::optional<int> openFlags(const char* mode)
{
    int flags;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return std::nullopt;
    }
    if (std::strchr(mode, '+'))
        flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    return flags;
}

// Errno for a path that is there but no regular file.
int notRegularError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENXIO;
}

// A descriptor of the regular file at `native`, or -1 with errno set.
// Opening a directory for reading succeeds on Linux; the original platform
// refuses. A FIFO or device is not even opened.
int openRegular(const std::string& native, int flags)
{
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = notRegularError(st.st_mode);
        return -1;
    }
    // Non-blocking, so that a FIFO swapped in after the look cannot hang the
    // open either; it is then turned away by the second look.
    int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : notRegularError(st.st_mode);
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    // Of the flags F_SETFL sets, only O_APPEND was asked for: no need to read them back.
    ::fcntl(fd, F_SETFL, flags & O_APPEND);
    return fd;
}

// `native` with every link resolved: through its last component too when
// `followLast`; components that do not exist are kept as names. nullopt when
// the existing part cannot be resolved.
std::optional<std::string> resolvedPath(const std::string& native, bool followLast)
{
    // Another thread may create the path between the two looks (the file
    // update works on several files at once): what appears then is looked
    // at again, a few times at most.
    for (int look = 0; followLast; ++look) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
        if (real)
            return std::string(real.get());
        if (errno != ENOENT || look == 3)
            return std::nullopt;
        struct stat st {};
        if (::lstat(native.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            break; // nothing there: the name counts as it is
        }
        // A link that does not resolve is dangling, and a write would create
        // its target wherever it points.
        if (S_ISLNK(st.st_mode))
            return std::nullopt;
    }
    std::size_t slash = native.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (name.empty())
        return resolvedPath(parent, true);
    if (name == "." || name == "..")
        return std::nullopt;
    std::optional<std::string> base = resolvedPath(parent, true);
    if (!base)
        return std::nullopt;
    return (*base == "/" ? std::string() : *base) + "/" + name;
}

} // namespace

std::string nativePath(std::wstring_view path)
{
    std::string native;
    native.reserve(path.size());
    for (wchar_t unit : path) {
        auto c = static_cast<std::uint32_t>(unit);
        if (c == '\\')
            native.push_back('/');
        else if (isCarriedByte(c))
            native.push_back(static_cast<char>(c - carriedByteBase));
        else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            utf8::append(native, 0xFFFD);
        else
            utf8::append(native, c);
    }
    return native;
}

std::wstring widePath(std::string_view native)
{
    std::wstring wide;
    wide.reserve(native.size());
    for (std::size_t i = 0; i < native.size();) {
        std::uint32_t c = 0;
        const std::size_t length = utf8::decodeAt(native, i, c);
        if (length == 0) {
            wide.push_back(static_cast<wchar_t>(carriedByteBase + static_cast<unsigned char>(native[i])));
            ++i;
        } else {
            wide.push_back(static_cast<wchar_t>(c));
            i += length;
        }
    }
    return wide;
}

const char* namingProblem(std::wstring_view)
{
    return nullptr;
}

std::wstring sameFileKey(std::wstring_view relativePath)
{
    std::wstring key(relativePath);
    for (wchar_t& c : key)
        if (c == L'\\')
            c = L'/';
    return key;
}

std::FILE* openFile(std::wstring_view path, const char* mode)
{
    const std::optional<int> flags = openFlags(mode);
    if (!flags) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = openRegular(nativePath(path), *flags);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

int openReadDescriptor(std::wstring_view path)
{
    return openRegular(nativePath(path), O_RDONLY);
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

bool seekFile(std::FILE* file, std::int64_t offset)
{
    return file && offset >= 0 && ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool truncateFile(std::FILE* file, std::int64_t length)
{
    return file && length >= 0 && std::fflush(file) == 0 && ::ftruncate(::fileno(file), static_cast<off_t>(length)) == 0;
}

bool removeFile(std::wstring_view path)
{
    return ::unlink(nativePath(path).c_str()) == 0;
}

bool renameFile(std::wstring_view from, std::wstring_view to)
{
    return ::renameat2(AT_FDCWD, nativePath(from).c_str(), AT_FDCWD, nativePath(to).c_str(), RENAME_NOREPLACE) == 0;
}

bool replaceFile(std::wstring_view from, std::wstring_view to)
{
    return ::rename(nativePath(from).c_str(), nativePath(to).c_str()) == 0;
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

bool resolvesWithin(std::wstring_view path, std::wstring_view directory, bool throughLastComponent)
{
    const PathUse use{path, throughLastComponent};
    return allResolveWithin({&use, 1}, directory);
}

bool allResolveWithin(std::span<const PathUse> uses, std::wstring_view directory)
{
    std::unique_ptr<char, decltype(&std::free)> root(::realpath(nativePath(directory).c_str(), nullptr), &std::free);
    if (!root)
        return false;
    const std::string base = root.get();
    auto within = [&](const std::string& target) {
        return target == base || base == "/" ||
               (target.size() > base.size() && target.compare(0, base.size(), base) == 0 && target[base.size()] == '/');
    };
    // The directory last resolved, and what it resolved to: a file and the
    // names beside it are checked one after the other.
    std::string lastParent;
    std::optional<std::string> lastResolved;
    for (const PathUse& use : uses) {
        const std::string native = nativePath(use.path);
        const std::size_t slash = native.find_last_of('/');
        const std::string_view name = slash == std::string::npos ? std::string_view(native)
                                                                 : std::string_view(native).substr(slash + 1);
        struct stat st {};
        // A plain name in a resolved directory resolves to that directory
        // and the name: only a link at the end (or what cannot be told)
        // needs the whole path resolved.
        const bool plainName = slash != std::string::npos && slash != 0 && !name.empty() && name != "." &&
                               name != ".." &&
                               (!use.throughLastComponent ||
                                (::lstat(native.c_str(), &st) == 0 ? !S_ISLNK(st.st_mode) : errno == ENOENT));
        if (!plainName) {
            const std::optional<std::string> target = resolvedPath(native, use.throughLastComponent);
            if (!target || !within(*target))
                return false;
            continue;
        }
        const std::string parent = native.substr(0, slash);
        if (lastParent.empty() || parent != lastParent) {
            lastParent = parent;
            lastResolved = resolvedPath(parent, true);
        }
        if (!lastResolved || !within((*lastResolved == "/" ? std::string() : *lastResolved) + "/" + std::string(name)))
            return false;
    }
    return true;
}

std::wstring linkedFile(std::wstring_view path)
{
    const std::string native = nativePath(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::wstring(path);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.c_str(), nullptr), &std::free);
    return real ? widePath(real.get()) : std::wstring(path);
}

bool flushToDisk(std::FILE* file)
{
    return file && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}

bool flushForFileSystem(std::FILE* file)
{
    // Not started here: a write to the disk for each small file costs far
    // more than the syncfs writing them all together (2,000 files of 4 KiB:
    // 1.6 s instead of 1.0 s). A large one is under way already
    // (WritebackPacer).
    return file && std::fflush(file) == 0;
}

bool startWriteback(std::FILE* file)
{
    if (!file || std::fflush(file) != 0)
        return false;
    // A hint: a file system that cannot take it loses nothing but time.
    ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool flushFileSystem(std::wstring_view path)
{
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::syncfs(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

bool flushDirectory(std::wstring_view directory)
{
    const int fd = ::open(nativePath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

bool linkOrCopyFile(std::wstring_view from, std::wstring_view to)
{
    const std::string source = nativePath(from);
    const std::string target = nativePath(to);
    if (::link(source.c_str(), target.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // A file system without hard links: a copy with the same mode.
    const int in = openRegular(source, O_RDONLY);
    if (in < 0)
        return false;
    struct stat st {};
    const int out = ::fstat(in, &st) == 0
                        ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                        : -1;
    bool ok = out >= 0;
    char buffer[65536];
    for (ssize_t got; ok && (got = ::read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        ok = got > 0;
        for (ssize_t put = 0; ok && put < got;) {
            const ssize_t n = ::write(out, buffer + put, static_cast<std::size_t>(got - put));
            ok = n > 0 || (n < 0 && errno == EINTR);
            put += n > 0 ? n : 0;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ::close(in);
    if (out >= 0 && (::close(out) != 0 || !ok)) {
        ::unlink(target.c_str());
        return false;
    }
    return ok;
}

std::optional<std::uint64_t> freeSpace(std::wstring_view path)
{
    struct statvfs st {};
    if (::statvfs(nativePath(path).c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

} // namespace orvendal::platform
