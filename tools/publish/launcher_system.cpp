/*
 * Tells from a file's first bytes which system its executable is for, and refuses a launcher that
 * does not fit the tree. The caller gets the kind from executableKindOf, turns the --system text
 * into a kind with systemOption, and passes both to checkLauncherSystem, which reads the already
 * published launcher through executableKindOf as well. The functions share no state and report
 * problems as Failure values.
 */
#include "launcher_system.h"

#include "settings/build_settings.h"
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
using platform::ExecutableKind;

Result<ExecutableKind> executableKindOf(const fs::path& file)
{
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Failure{ExitCode::InputProblem, fileError(file, "cannot open", errno)};
    std::string head(platform::executableHeadBytes, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close() may change errno, so it is saved first.
            const int error = errno;
            ::close(fd);
            return Failure{ExitCode::InputProblem, fileError(file, "read failed", error)};
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file shorter than the head is cut to what was read, so the padding zeros are not taken for
    // file content.
    head.resize(got);
    return platform::executableKind(head);
}

Result<std::optional<ExecutableKind>> systemOption(std::optional<std::string_view> value)
{
    if (!value)
        return std::optional<ExecutableKind>();
    // The accepted spellings come from executableKindName, so they match the names in the messages
    // below.
    for (ExecutableKind kind : {ExecutableKind::LinuxX86_64, ExecutableKind::WindowsAmd64}) {
        if (*value == platform::executableKindName(kind))
            return std::optional<ExecutableKind>(kind);
    }
    return Failure{ExitCode::Usage, "option '--system': '" + std::string(*value) + "' is neither linux nor windows"};
}

Status checkLauncherSystem(const fs::path& channelDirectory, const fs::path& file, ExecutableKind kind,
                           std::optional<ExecutableKind> system)
{
    const std::string name = platform::executableKindName(kind);
    if (kind == ExecutableKind::Unknown)
        return Failure{ExitCode::InputProblem,
                       file.string() + ": not an executable for Linux x86-64 (ELF) or Windows x64 (PE), so it is no "
                                       "launcher players could start"};
    if (system && *system != kind)
        return Failure{ExitCode::InputProblem, file.string() + ": a " + name + " launcher, but --system says " +
                                                   platform::executableKindName(*system)};
    const fs::path published = channelDirectory / std::string(launcherDownloadName.substr(1));
    std::error_code ec;
    // With no published launcher there is nothing to conflict with, and the error_code overload
    // keeps a missing file from throwing.
    if (!fs::is_regular_file(published, ec))
        return std::nullopt;
    Result<ExecutableKind> publishedKind = executableKindOf(published);
    if (!publishedKind)
        return publishedKind.failure();
    if (*publishedKind != ExecutableKind::Unknown && *publishedKind != kind)
        return Failure{ExitCode::InputProblem,
                       file.string() + ": a " + name + " launcher, but the tree publishes a " +
                           platform::executableKindName(*publishedKind) + " one (" + published.string() +
                           "); players' launchers could not start it"};
    return std::nullopt;
}

} // namespace orvendal::publish
