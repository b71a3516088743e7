#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "patcher/elevated_changes.h"
#include "platform/file_permissions.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "transfer/http_transfer.h"

#include <cstdio>

namespace orvendal {

namespace {

// Puts the downloaded launcher's bytes on the disk before any name points at it.
bool flushToDisk(const std::wstring& path)
{
    std::FILE* file = platform::openFile(path, "ab");
    if (!file)
        return false;
    const bool flushed = platform::flushToDisk(file);
    return std::fclose(file) == 0 && flushed;
}

// Puts the new launcher at the launcher's path and keeps the old one as the
// backup, with a startable launcher at that path at every moment. False,
// with the old launcher in place and no backup made, when it cannot.
bool swapIn(const std::wstring& download, const std::wstring& launcher, const std::wstring& backup)
{
#ifdef _WIN32
    // A running program cannot be replaced, only renamed: the old launcher
    // steps aside and the new one takes its name at once. Had the process
    // died in between, the next start puts the backup back (Patcher).
    if (!platform::renameFile(launcher, backup))
        return false;
    if (platform::replaceFile(download, launcher))
        return true;
    platform::renameFile(backup, launcher);
    return false;
#else
    // The old launcher keeps a second name; the new one then replaces it in
    // one rename, so the launcher's path never names nothing.
    if (!platform::linkOrCopyFile(launcher, backup))
        return false;
    if (platform::replaceFile(download, launcher))
        return true;
    platform::removeFile(backup);
    return false;
#endif
}

// Undoes swapIn: the old launcher back at its path, the new one gone.
void swapBack(const std::wstring& launcher, const std::wstring& backup)
{
#ifdef _WIN32
    platform::removeFile(launcher);
    platform::renameFile(backup, launcher);
#else
    platform::replaceFile(backup, launcher);
#endif
}

} // namespace

bool Patcher::updateLauncher(const std::wstring& programDirectory, const std::string& patchUrl,
                             const std::string& launcherChecksum, std::int64_t launcherSize)
{
    state = PatcherState::UpdatingLauncher;
    setStatusMessage(L"");

    const std::wstring downloadPath = programDirectory + std::wstring(launcherDownloadFileName);
    if (!mayChange(programDirectory, downloadPath, LinkAtEnd::Followed))
        return false;
    DownloadRequest request;
    request.currentBytes = &fileProgress;
    request.retryInSeconds = &fileRetrySeconds;
    // A published size bounds the download: a longer body is not the launcher.
    request.maxBytes = launcherSize > 0 ? launcherSize : -1;
    request.sha256 = true;
    // A download cut short continues next time, if the same launcher is still published.
    if (launcherChecksum.size() == 64)
        request.resumeKey = launcherChecksum;
    const TransferResult download =
        downloadBinaryFile(patchUrl + std::string(launcherDownloadName), downloadPath, request, environment_.transfer);
    if (!download) {
        // Whatever arrived is of no use unless it can be continued. A
        // destination that could not be opened was never written.
        if (!download.failedLocally && !platform::fileAttributes(resumeRecordName(downloadPath)))
            platform::removeFile(downloadPath);
        return false;
    }

    // A digest that could not be computed is empty and so never matches, not
    // even an empty published checksum.
    if (download.sha256.size() != 64 || download.sha256 != launcherChecksum) {
        platform::removeFile(downloadPath);
        return false;
    }

    const std::wstring& launcherPath = environment_.launcherPath;
    const std::wstring backupPath = programDirectory + std::wstring(launcherBackupFileName);

    // The new launcher must be as startable as the one it replaces, and on
    // the disk before it takes the launcher's name.
    platform::copyFilePermissions(launcherPath, downloadPath);
    platform::removeFile(backupPath);
    if (!flushToDisk(downloadPath) || !swapIn(downloadPath, launcherPath, backupPath)) {
        platform::removeFile(downloadPath);
        return false;
    }
    platform::flushDirectory(programDirectory);

    if (environment_.exitAfterLauncherReplaced) {
        setStatusMessage(L"The launcher has been replaced; start it to go on.");
        platform::exitProcess(*environment_.exitAfterLauncherReplaced);
    }
    // The new launcher starts after this run's connections are closed: the
    // server sees them end now, not when this process does.
    if (environment_.transfer.session)
        environment_.transfer.session->closeConnections();
    // The new process skips the single-instance guard this process still holds.
    if (launchProgram(launcherPath, L"-ignoreinstances"))
        platform::exitProcess(0);

    swapBack(launcherPath, backupPath);
    return false;
}

} // namespace orvendal
