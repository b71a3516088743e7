#include "patcher/patcher.h"

#include "settings/paths.h"
#include "patcher/elevated_changes.h"
#include "patcher/published_path.h"
#include "platform/file_permissions.h"
#include "platform/file_system.h"
#include "transfer/digests.h"
#include "transfer/http_transfer.h"

#include <algorithm>

namespace orvendal {

FileUpdateCounts Patcher::updateFiles(const std::wstring& programDirectory, const std::string& versionUrl,
                                      std::vector<PatchFileEntry>& entries, std::int32_t updateCount,
                                      std::int32_t updateBytes)
{
    filesDone = 0;
    filesTotal = updateCount;
    bytesDone = 0;
    bytesTotal = updateBytes;
    state = PatcherState::UpdatingFiles;

    FileUpdateCounts counts;
    // One box per phase: a server that fails every file must not bury the
    // player in boxes. Every failed file still goes into the report.
    FailureBoxGate boxGate;
    auto fail = [&](PatchFileEntry& entry, const wchar_t* why, bool local) {
        entry.failed = true;
        entry.errorText = why;
        ++counts.failedCount;
        if (local)
            ++counts.localFailureCount;
    };

    for (PatchFileEntry& entry : entries) {
        entry.failed = false;
        if (!entry.needsUpdate)
            continue;

        fileProgress = 0;
        fileProgressMax = entry.compressedSize;
        currentFile.set(toWide(entry.path));

        const std::wstring installedPath = localPathOf(programDirectory, entry.path);
        const std::wstring gzipPath = installedPath + L".gz";
        const std::string url = versionUrl + "/files/" + encodeUrlPath(entry.path) + ".gz";

        if (!mayChange(programDirectory, gzipPath, LinkAtEnd::Followed) ||
            !mayChange(programDirectory, installedPath, LinkAtEnd::Followed)) {
            fail(entry, L"failed to decompress", true);
            continue;
        }
        DownloadRequest request;
        request.currentBytes = &fileProgress;
        request.runningTotal = &bytesDone;
        // The list vouches for this many bytes; a longer body can never verify.
        request.maxBytes = std::max(entry.compressedSize, 0);
        request.sha256 = true;
        request.boxGate = &boxGate;
        const TransferResult download = downloadBinaryFile(url, gzipPath, request, environment_.transfer);
        if (!download) {
            fail(entry, L"downloading unsuccessful", download.failedLocally);
            continue;
        }

        // The digest of the copy was taken while it was written.
        const std::string& digest = download.sha256;
        if (digest.size() != 64) {
            fail(entry, L"failed to open for verification", true);
            continue;
        }
        if (entry.sha256 != digest) {
            fail(entry, L"verification failed", false);
            continue;
        }

        // Overwriting in place keeps an existing file's mode; only a file this
        // update creates needs one chosen for it.
        const bool isNewFile = !platform::fileAttributes(installedPath).has_value();
        if (!gunzipFile(gzipPath, installedPath)) {
            fail(entry, L"failed to decompress", true);
            continue;
        }
        if (isNewFile)
            platform::grantExecuteIfProgram(installedPath);

        platform::removeFile(gzipPath);
        ++filesDone;
    }
    return counts;
}

} // namespace orvendal
