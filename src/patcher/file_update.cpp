#include "patcher/patcher.h"

#include "settings/paths.h"
#include "patcher/installed_file_mode.h"
#include "patcher/published_path.h"
#include "platform/file_system.h"
#include "transfer/digests.h"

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

        if (!downloadBinaryFile(url, gzipPath, &fileProgress, &bytesDone, environment_.transfer)) {
            fail(entry, L"downloading unsuccessful", lastTransferFailedLocally());
            continue;
        }

        const std::string digest = fileSha256Hex(gzipPath);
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
            grantExecuteIfProgram(installedPath);

        platform::removeFile(gzipPath);
        ++filesDone;
    }
    return counts;
}

} // namespace orvendal
