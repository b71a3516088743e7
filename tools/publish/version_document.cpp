#include "version_document.h"

#include "app/build_settings.h"
#include "file_io.h"
#include "platform/text_encoding.h"
#include "signed_document.h"
#include "transfer/digests.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// Copies `source` to the open descriptor; the size copied, or a failure.
Result<std::int32_t> copyLauncher(const fs::path& source, int fd, const fs::path& tempPath)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return Failure{ExitCode::InputProblem, fileError(source, "cannot open", errno)};
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
        ::close(in);
        return Failure{ExitCode::InputProblem, source.string() + ": not a regular file below 2 GiB"};
    }
    std::uint64_t copied = 0;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int err = errno;
            ::close(in);
            return Failure{ExitCode::InputProblem, fileError(source, "read failed", err)};
        }
        if (got == 0)
            break;
        copied += static_cast<std::uint64_t>(got);
        if (copied > INT32_MAX) {
            ::close(in);
            return Failure{ExitCode::InputProblem, source.string() + ": grew past 2 GiB while it was copied"};
        }
        if (Status problem = writeAll(fd, buffer, static_cast<std::size_t>(got), tempPath)) {
            ::close(in);
            return *problem;
        }
    }
    ::close(in);
    return static_cast<std::int32_t>(copied);
}

} // namespace

std::string formatVersionDocument(const VersionDocument& document)
{
    return "game_version=" + std::to_string(document.gameVersion) + "\n" +
           "launcher_version=" + std::to_string(document.launcherVersion) + "\n" +
           "launcher_checksum=" + document.launcherChecksum + "\n" +
           "launcher_size=" + std::to_string(document.launcherSize) + "\n" +
           "update_servers=" + std::to_string(document.updateServers) + "\n";
}

Result<VersionDocument> publishVersion(const VersionRequest& request, const SigningKey& key)
{
    fs::path patchDirectory = request.tree / std::string(patchPath.substr(1));
    std::error_code ec;
    fs::create_directories(patchDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, patchDirectory.string() + ": cannot create: " + ec.message()};

    VersionDocument document = request.document;
    if (request.launcher) {
        fs::path target = patchDirectory / std::string(launcherDownloadName.substr(1));
        std::int32_t size = 0;
        Status copied = writeFileAtomically(target, 0644, Existing::Replace, [&](int fd, const fs::path& tempPath) -> Status {
            Result<std::int32_t> result = copyLauncher(*request.launcher, fd, tempPath);
            if (!result)
                return result.failure();
            size = *result;
            return std::nullopt;
        });
        if (copied)
            return *copied;
        // The digest is taken of the copy the host serves, with the same
        // function the launcher checks it with.
        std::string digest = fileSha256Hex(platform::fromUtf8(target.string()));
        if (digest.size() != 64)
            return Failure{ExitCode::OutputProblem, target.string() + ": cannot be read back for its SHA-256"};
        document.launcherChecksum = digest;
        document.launcherSize = size;
    }
    if (request.checksumOverride)
        document.launcherChecksum = *request.checksumOverride;
    if (request.sizeOverride)
        document.launcherSize = *request.sizeOverride;

    if (Status problem = writeSignedDocument(patchDirectory / std::string(versionFileName.substr(1)),
                                             patchDirectory / std::string(versionSignatureName.substr(1)),
                                             formatVersionDocument(document), key))
        return *problem;
    return document;
}

} // namespace orvendal::publish
