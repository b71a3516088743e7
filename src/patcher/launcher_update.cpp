#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "settings/translation.h"
#include "patcher/elevated_changes.h"
#include "patcher/refused_launcher.h"
#include "patcher/self_update_mark.h"
#include "patcher/transfer_boxes.h"
#include "platform/executable_kind.h"
#include "platform/file_permissions.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/process.h"
#include "transfer/http_transfer.h"

#include <cstdio>
#include <cwchar>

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

// "1.03" for 103.
std::string versionText(std::int32_t launcherVersion)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", launcherVersion / 100.0);
    return text;
}

// What kind of executable the file at `path` is, from its first bytes.
platform::ExecutableKind kindOf(const std::wstring& path)
{
    std::string head(platform::executableHeadBytes, '\0');
    std::FILE* file = platform::openFile(path, "rb");
    if (!file)
        return platform::ExecutableKind::Unknown;
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return platform::executableKind(head);
}

// How the log names a kind: the system, or that it is none of ours.
std::string kindText(platform::ExecutableKind kind)
{
    return kind == platform::ExecutableKind::Unknown ? std::string("no program of a system this project builds for")
                                                     : "a program for " + std::string(platform::executableKindName(kind));
}

} // namespace

void Patcher::selfUpdate(const std::wstring& programDirectory, const std::string& patchUrl,
                         const PublishedVersion& published)
{
    // A document that could not be read publishes no checksum: only another
    // launcher published makes this launcher forget a refusal.
    const std::string refused = refusedLauncherChecksum(programDirectory);
    const bool refusedBefore = !refused.empty() && refused == published.launcherChecksum;
    if (!refused.empty() && !refusedBefore && !published.launcherChecksum.empty()) {
        platform::logLine("A launcher other than the one refused in an earlier start (SHA-256 " + refused +
                          ") is published now: the refusal is forgotten");
        forgetRefusedLauncher(programDirectory);
    }
    if (published.launcherVersion <= launcherVersion)
        return;
    const std::string offered = "The published launcher (version " + versionText(published.launcherVersion) +
                                ") is newer than this one (" + versionText(launcherVersion) + ")";
    if (environment_.startedBySelfUpdate) {
        platform::logLine(offered + ", which its self-update has just started: not updating again in this start");
        return;
    }
    if (refusedBefore) {
        platform::logLine(offered + ", but it was refused in an earlier start as no program for this system (SHA-256 " +
                          refused + "): not fetched again until another launcher is published");
        return;
    }
    platform::logLine(offered + ": updating to it");
    wchar_t version[32];
    std::swprintf(version, sizeof version / sizeof version[0], L"%.2f", published.launcherVersion / 100.0);
    launcherUpdateText.set(fillIn(translate(L"Updating your launcher to v%s"), {version}));
    markStartsAsSelfUpdate(true);
    updateLauncher(programDirectory, patchUrl, published.launcherChecksum, published.launcherSize);
    markStartsAsSelfUpdate(false);
}

bool Patcher::updateLauncher(const std::wstring& programDirectory, const std::string& patchUrl,
                             const std::string& launcherChecksum, std::int64_t launcherSize)
{
    state = PatcherState::UpdatingLauncher;
    setStatusMessage(L"");

    const std::wstring downloadPath = programDirectory + std::wstring(launcherDownloadFileName);
    if (!mayChange(programDirectory, downloadPath, LinkAtEnd::Followed)) {
        platform::logLine("Launcher not updated: a link at " + platform::nativePath(downloadPath) +
                          " leads out of the program directory");
        return false;
    }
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
        showTransferFailure(download);
        // Whatever arrived is of no use unless it can be continued. A
        // destination that could not be opened was never written.
        const bool kept = platform::fileAttributes(resumeRecordName(downloadPath)).has_value();
        if (!download.failedLocally && !kept)
            platform::removeFile(downloadPath);
        platform::logLine(std::string("Launcher not updated: ") +
                          (download.stopped         ? "the download was stopped"
                           : download.failedLocally ? "the download could not be written here (" + download.localProblem + ")"
                                                    : "the download failed") +
                          (kept ? "; what arrived is kept for the next start to continue" : ""));
        return false;
    }

    // A digest that could not be computed is empty and so never matches, not
    // even an empty published checksum.
    if (download.sha256.size() != 64 || download.sha256 != launcherChecksum) {
        platform::removeFile(downloadPath);
        platform::logLine("Launcher not updated: the download's SHA-256 " +
                          (download.sha256.empty() ? std::string("could not be computed") : download.sha256) +
                          " is not the published " + launcherChecksum);
        return false;
    }

    // A launcher of another system or machine would be swapped in only to
    // fail to start, at every start: it is refused before anything moves,
    // and not fetched again while it is the one published. A build for a
    // machine the kinds do not cover cannot tell, and takes what verifies.
    const platform::ExecutableKind ownKind = platform::thisSystemExecutableKind();
    if (const platform::ExecutableKind kind = kindOf(downloadPath);
        ownKind != platform::ExecutableKind::Unknown && kind != ownKind) {
        platform::removeFile(downloadPath);
        rememberRefusedLauncher(programDirectory, launcherChecksum);
        platform::logLine("Launcher not updated: the published launcher (SHA-256 " + launcherChecksum + ") is " +
                          kindText(kind) + ", not " + kindText(ownKind) +
                          "; it is not fetched again until another launcher is published");
        return false;
    }

    const std::wstring& launcherPath = environment_.launcherPath;
    const std::wstring backupPath = programDirectory + std::wstring(launcherBackupFileName);

    // The new launcher must be as startable as the one it replaces, and on
    // the disk before it takes the launcher's name.
    platform::copyFilePermissions(launcherPath, downloadPath);
    platform::removeFile(backupPath);
    if (!flushToDisk(downloadPath)) {
        platform::removeFile(downloadPath);
        platform::logLine("Launcher not updated: the download could not be put on the disk");
        return false;
    }
    if (!swapIn(downloadPath, launcherPath, backupPath)) {
        platform::removeFile(downloadPath);
        platform::logLine("Launcher not updated: " + platform::nativePath(launcherPath) +
                          " could not be replaced (in use, or no right to change it)");
        return false;
    }
    platform::flushDirectory(programDirectory);

    if (environment_.exitAfterLauncherReplaced) {
        platform::logLine("Launcher updated (SHA-256 " + launcherChecksum + "); it is not started from here");
        setStatusMessage(std::wstring(translate(L"The launcher has been replaced; start it to go on.")));
        platform::exitProcess(*environment_.exitAfterLauncherReplaced);
    }
    // The new launcher starts after this run's connections are closed: the
    // server sees them end now, not when this process does.
    if (environment_.transfer.session)
        environment_.transfer.session->closeConnections();
    // The new process skips the single-instance guard this process still holds.
    if (launchProgram(launcherPath, L"-ignoreinstances")) {
        platform::logLine("Launcher updated (SHA-256 " + launcherChecksum + "); the new launcher is started");
        platform::exitProcess(0);
    }

    swapBack(launcherPath, backupPath);
    platform::logLine("Launcher not updated: the new launcher (SHA-256 " + launcherChecksum +
                      ") did not start; the old one is back in place");
    return false;
}

} // namespace orvendal
