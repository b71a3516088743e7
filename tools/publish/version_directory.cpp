/*
 * Puts a version directory in place with a single rename. makeStaging creates the directory, the
 * caller fills it, and commitVersionDirectory moves it. The StagingDirectory object must outlive
 * the commit: its destructor clears whatever is then at the staging path, which is nothing after a
 * plain move and the old version after an exchange.
 */
#include "version_directory.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal::publish {
namespace fs = std::filesystem;

StagingDirectory::~StagingDirectory()
{
    // The error_code overload reports failures without throwing, and a path already moved away is
    // no error.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Result<std::unique_ptr<StagingDirectory>> makeStaging(const fs::path& patchDirectory, std::int32_t version)
{
    std::error_code ec;
    fs::create_directories(patchDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, patchDirectory.string() + ": cannot create: " + ec.message()};
    // Sharing the parent directory with the final place keeps the later rename on one file system.
    // mkdtemp overwrites the six X's, so pattern holds the real name afterwards.
    std::string pattern = (patchDirectory / ("." + std::to_string(version) + ".XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return Failure{ExitCode::OutputProblem, fileError(patchDirectory, "cannot create a directory in it", errno)};
    // Ownership is taken before chmod, so a failure there removes the directory again.
    auto staging = std::make_unique<StagingDirectory>(pattern);
    // mkdtemp makes it private; a static host must be able to read it.
    if (::chmod(pattern.c_str(), 0755) != 0)
        return Failure{ExitCode::OutputProblem, fileError(pattern, "cannot set permissions", errno)};
    return staging;
}

Status refuseExisting(const fs::path& versionDirectory, Existing existing)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as existing.
    if (existing == Existing::Keep && fs::symlink_status(versionDirectory, ec).type() != fs::file_type::not_found)
        return Failure{ExitCode::OutputProblem, versionDirectory.string() + ": exists already (use --force to replace it)"};
    return std::nullopt;
}

Status commitVersionDirectory(const fs::path& staging, const fs::path& versionDirectory, Existing existing)
{
    // RENAME_NOREPLACE makes the existence test and the move one step, and refuses even an empty
    // directory, which a plain rename would replace.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, versionDirectory.c_str(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    int err = errno;
    if (err != EEXIST || existing == Existing::Keep)
        return Failure{ExitCode::OutputProblem,
                       err == EEXIST ? versionDirectory.string() + ": exists already (use --force to replace it)"
                                     : fileError(versionDirectory, "cannot move into place", err)};
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, versionDirectory.c_str(), RENAME_EXCHANGE) != 0)
        return Failure{ExitCode::OutputProblem, fileError(versionDirectory, "cannot replace", errno)};
    return std::nullopt;
}

} // namespace orvendal::publish
