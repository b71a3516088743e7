/*
 * Reads whole files under a size limit and writes files that appear under their final name only
 * when complete. A write goes to a temporary file beside the target, is filled by a callback,
 * closed, and then renamed or hard-linked into place according to `existing`. The overload for
 * fixed content passes writeAll as that callback. Failures after the temporary file is created go
 * through one lambda that closes and removes it.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;

std::string fileError(const fs::path& path, std::string_view what, int errnum)
{
    std::string message = path.string();
    message += ": ";
    message += what;
    message += ": ";
    message += std::strerror(errnum);
    return message;
}

Result<std::string> readWholeFile(const fs::path& path, std::uint64_t limit)
{
    // O_NONBLOCK keeps a FIFO given by mistake from blocking the open; it
    // changes nothing for regular files.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failure{ExitCode::InputProblem, fileError(path, "cannot open", errno)};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close may overwrite errno before the message is built.
        int err = errno;
        ::close(fd);
        return Failure{ExitCode::InputProblem, fileError(path, "cannot read", err)};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Failure{ExitCode::InputProblem, path.string() + ": not a regular file"};
    }
    // Refuses an oversized file before any of it is read; the loop below checks again.
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        return Failure{ExitCode::InputProblem, path.string() + ": larger than " + std::to_string(limit) + " bytes"};
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int err = errno;
            ::close(fd);
            return Failure{ExitCode::InputProblem, fileError(path, "read failed", err)};
        }
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        // The size from fstat can be outdated if the file grows, and some special file systems
        // report 0 for files with content. Counting the bytes read keeps the excess held in memory
        // to one buffer at most.
        if (content.size() > limit) {
            ::close(fd);
            return Failure{ExitCode::InputProblem, path.string() + ": larger than " + std::to_string(limit) + " bytes"};
        }
    }
    ::close(fd);
    return content;
}

Status writeAll(int fd, const void* data, std::size_t size, const fs::path& path)
{
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t done = ::write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return Failure{ExitCode::OutputProblem, fileError(path, "write failed", errno)};
        // After a short write the rest follows from where it stopped: with 10 bytes to write and 4
        // accepted, the next call starts at byte 4 with 6 left.
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return std::nullopt;
}

Status writeFileAtomically(const fs::path& target, mode_t mode, Existing existing,
                           const std::function<Status(int fd, const fs::path& tempPath)>& fill)
{
    // A bare file name has an empty parent, which stands for the current directory. The temporary
    // file must share the target's directory because rename and link do not work across file
    // systems.
    fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the six X characters in `pattern` itself, so the real temporary name is
    // known only after this call.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return Failure{ExitCode::OutputProblem, fileError(target, "cannot create a file beside it", errno)};
    fs::path temp = pattern;
    // The Failure argument is built before the body runs, so its errno text is not disturbed by
    // close or unlink.
    auto fail = [&](Failure failure) -> Status {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return failure;
    };
    // mkstemp creates the file with access for its owner only. fchmod sets exactly `mode`,
    // unaffected by the umask.
    if (::fchmod(fd, mode) != 0)
        return fail({ExitCode::OutputProblem, fileError(temp, "cannot set permissions", errno)});
    if (Status problem = fill(fd, temp))
        return fail(*problem);
    // close can report a write error that write did not, so it has to succeed before the file is
    // moved. Setting fd to -1 keeps `fail` from closing the number again.
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail({ExitCode::OutputProblem, fileError(temp, "write failed", errno)});

    // rename swaps the name in one step: readers opening the target get either the old file or the
    // complete new one.
    if (existing == Existing::Replace) {
        if (::rename(temp.c_str(), target.c_str()) != 0)
            return fail({ExitCode::OutputProblem, fileError(target, "cannot move into place", errno)});
        return std::nullopt;
    }
    // A hard link never replaces an existing name, which makes the
    // existence check and the creation one step.
    if (::link(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        if (err == EEXIST)
            return fail({ExitCode::OutputProblem, target.string() + ": exists already (use --force to replace it)"});
        return fail({ExitCode::OutputProblem, fileError(target, "cannot create", err)});
    }
    ::unlink(temp.c_str());
    // Both names meant the same file after the link, so removing the temporary one leaves the
    // target intact. A failed removal is not reported, since the target is already complete.
    return std::nullopt;
}

Status writeFileAtomically(const fs::path& target, mode_t mode, Existing existing, std::string_view content)
{
    return writeFileAtomically(target, mode, existing, [&](int fd, const fs::path& tempPath) {
        return writeAll(fd, content.data(), content.size(), tempPath);
    });
}

} // namespace orvendal::publish
