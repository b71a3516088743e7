#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "transfer/digests.h"

namespace orvendal {

bool Patcher::updateLauncher(const std::wstring& programDirectory, const std::string& patchUrl,
                             const std::string& launcherChecksum)
{
    state = PatcherState::UpdatingLauncher;
    setStatusMessage(L"");

    const std::wstring downloadPath = programDirectory + std::wstring(launcherDownloadFileName);
    if (!downloadBinaryFile(patchUrl + std::string(launcherDownloadName), downloadPath, &fileProgress, nullptr,
                            environment_.transfer))
        return false;

    // A digest that cannot be computed is empty and so never matches, not
    // even an empty published checksum.
    const std::string digest = fileSha256Hex(downloadPath);
    if (digest.size() != 64 || digest != launcherChecksum) {
        platform::removeFile(downloadPath);
        return false;
    }

    const std::wstring& launcherPath = environment_.launcherPath;
    const std::wstring backupPath = programDirectory + std::wstring(launcherBackupFileName);

    // The new launcher must be as startable as the one it replaces.
    if (auto mode = platform::fileMode(launcherPath))
        platform::setFileMode(downloadPath, *mode);

    if (!platform::renameFile(launcherPath, backupPath)) {
        platform::removeFile(downloadPath);
        return false;
    }
    if (!platform::renameFile(downloadPath, launcherPath)) {
        platform::removeFile(downloadPath);
        platform::renameFile(backupPath, launcherPath);
        return false;
    }

    // The new process skips the single-instance guard this process still holds.
    if (platform::startDetached(platform::nativePath(launcherPath), {"-ignoreinstances"}))
        platform::exitProcess(0);

    platform::removeFile(launcherPath);
    platform::renameFile(backupPath, launcherPath);
    return false;
}

} // namespace orvendal
