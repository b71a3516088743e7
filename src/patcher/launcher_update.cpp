#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "patcher/elevated_changes.h"
#include "platform/file_permissions.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "transfer/http_transfer.h"

namespace orvendal {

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
    // A published size bounds the download: a longer body is not the launcher.
    request.maxBytes = launcherSize > 0 ? launcherSize : -1;
    request.sha256 = true;
    const TransferResult download =
        downloadBinaryFile(patchUrl + std::string(launcherDownloadName), downloadPath, request, environment_.transfer);
    if (!download) {
        // Whatever arrived (an error page, half a launcher) is of no use. A
        // destination that could not be opened was never written.
        if (!download.failedLocally)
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

    // The new launcher must be as startable as the one it replaces.
    platform::copyFilePermissions(launcherPath, downloadPath);

    if (!platform::renameFile(launcherPath, backupPath)) {
        platform::removeFile(downloadPath);
        return false;
    }
    if (!platform::renameFile(downloadPath, launcherPath)) {
        platform::removeFile(downloadPath);
        platform::renameFile(backupPath, launcherPath);
        return false;
    }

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

    platform::removeFile(launcherPath);
    platform::renameFile(backupPath, launcherPath);
    return false;
}

} // namespace orvendal
