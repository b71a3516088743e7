#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "patcher/published_path.h"
#include "patcher/saturating.h"
#include "platform/file_system.h"
#include "transfer/digests.h"

#include <cstdio>
#include <vector>

namespace orvendal {

LocalCheckCounts Patcher::checkLocalFiles(const std::wstring& programDirectory, std::vector<PatchFileEntry>& entries)
{
    filesDone = 0;
    filesTotal = static_cast<std::int32_t>(entries.size());
    bytesDone = 0;
    enterPhase(PatcherState::CheckingFiles, L"");

    LocalCheckCounts counts;
    std::int64_t updateBytes = 0;
    auto markForUpdate = [&](PatchFileEntry& entry) {
        entry.needsUpdate = true;
        ++counts.updateCount;
        updateBytes += entry.compressedSize;
        fileProgress = 100;
    };

    std::vector<unsigned char> block(digestBlockSize);
    for (PatchFileEntry& entry : entries) {
        fileProgress = 0;
        fileProgressMax = 100;
        currentFile.set(toWide(entry.path));

        const std::wstring fullPath = localPathOf(programDirectory, entry.path);
        auto attributes = platform::fileAttributes(fullPath);
        if (!attributes || attributes->isDirectory) {
            markForUpdate(entry);
            continue;
        }

        std::FILE* file = platform::openFile(fullPath, "rb");
        if (!file) {
            entry.needsUpdate = false;
            entry.failed = true;
            entry.errorText = L"failed to open for checking";
            ++counts.uncheckedCount;
            continue;
        }

        const std::int64_t length = platform::fileLength(file).value_or(-1);
        if (length != entry.size) {
            std::fclose(file);
            markForUpdate(entry);
            continue;
        }

        fileProgressMax = static_cast<std::int32_t>(length);
        std::uint32_t crc = 0;
        std::size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
            crc = crc32Update(crc, block.data(), n);
            fileProgress += static_cast<std::int32_t>(n);
            bytesDone += static_cast<std::int32_t>(n);
        }
        if (crc32Text(crc) == entry.crc32)
            entry.needsUpdate = false;
        else
            markForUpdate(entry);
        std::fclose(file);
        ++filesDone;
    }
    counts.updateBytes = saturatedInt32(updateBytes);
    return counts;
}

} // namespace orvendal
