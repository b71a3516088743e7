#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "chunks/chunk_layout.h"
#include "patcher/files_in_flight.h"
#include "patcher/installed_files.h"
#include "patcher/player_files.h"
#include "patcher/published_path.h"
#include "platform/file_system.h"
#include "transfer/digests.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace orvendal {

namespace {

// Current is the zero value that the outcome slots start with, so an entry skipped after a stop
// request counts neither as an update nor as unchecked.
enum class CheckOutcome : unsigned char { Current, Update, Unchecked };

// Publishers give a chunk index to files of 1 MiB or more: a smaller one is
// never rebuilt, and cutting it would be wasted.
constexpr std::int64_t smallestCutFile = std::int64_t{1} << 20;

// Checks one entry against its file; counts what it read into `bytesDone`
// and, when it read the file through (or the record vouched for it),
// `filesDone`. With `record`, a file it vouches for is not read.
CheckOutcome checkOne(const std::wstring& programDirectory, PatchFileEntry& entry, bool playerEditable,
                      const InstalledFiles* record, FileProgress progress, std::atomic<std::int64_t>& bytesDone,
                      std::atomic<std::int32_t>& filesDone)
{
    auto markForUpdate = [&] {
        entry.needsUpdate = true;
        progress.bytes->store(100);
        return CheckOutcome::Update;
    };

    const std::wstring fullPath = localPathOf(programDirectory, entry.path);
    auto attributes = platform::fileAttributes(fullPath);
    if (!attributes || attributes->isDirectory)
        return markForUpdate();
    // The player's own version of the file is the one to keep.
    if (playerEditable) {
        entry.needsUpdate = false;
        bytesDone.fetch_add(entry.size);
        ++filesDone;
        return CheckOutcome::Current;
    }

    const RecordedFile* recorded = record ? record->find(entry.path) : nullptr;
    // Installed for the entry published now, or for another: either way its
    // content is known without a read while the file system gives the facts
    // it left.
    const bool sameEntry = recorded && recorded->size == entry.size && recorded->crc32 == entry.crc32;
    if (recorded) {
        if (const std::optional<platform::FileFacts> now = platform::fileFacts(fullPath);
            now && record->vouchesFor(*recorded, *now)) {
            entry.installedSize = now->size;
            if (!sameEntry) {
                entry.installedAsRecorded = true;
                return markForUpdate();
            }
            entry.needsUpdate = false;
            entry.facts = now;
            progress.bytes->store(100);
            bytesDone.fetch_add(entry.size);
            ++filesDone;
            return CheckOutcome::Current;
        }
    }

    std::FILE* file = platform::openFile(fullPath, "rb");
    if (!file) {
        entry.needsUpdate = false;
        entry.failed = true;
        entry.errorText = L"failed to open for checking";
        return CheckOutcome::Unchecked;
    }
    // Taken before the content: whatever changes the file from here on
    // changes them too.
    const std::optional<platform::FileFacts> facts = platform::fileFacts(file);

    const std::int64_t length = platform::fileLength(file).value_or(-1);
    entry.installedSize = std::max<std::int64_t>(length, 0);
    if (length != entry.size) {
        std::fclose(file);
        return markForUpdate();
    }

    // A file installed for another entry is bound to change: a rebuild from
    // chunks then takes its cut from this pass instead of reading it again.
    std::optional<chunks::LayoutCutter> cutter;
    if (recorded && !sameEntry && length >= smallestCutFile)
        cutter.emplace();
    progress.maximum->store(length);
    thread_local std::vector<unsigned char> block(digestBlockSize);
    std::uint32_t crc = 0;
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) {
        crc = crc32Update(crc, block.data(), n);
        if (cutter)
            cutter->feed(block.data(), n);
        progress.bytes->fetch_add(static_cast<std::int64_t>(n));
        bytesDone.fetch_add(static_cast<std::int64_t>(n));
    }
    const bool readWhole = std::ferror(file) == 0;
    std::fclose(file);
    CheckOutcome outcome = CheckOutcome::Current;
    if (crc32Text(crc) == entry.crc32) {
        entry.needsUpdate = false;
        entry.facts = facts;
    } else {
        outcome = markForUpdate();
        if (cutter && readWhole)
            if (std::optional<chunks::ChunkLayout> layout = cutter->finish())
                entry.installedChunks = std::make_shared<const chunks::ChunkLayout>(std::move(*layout));
    }
    ++filesDone;
    return outcome;
}

} // namespace

LocalCheckCounts Patcher::checkLocalFiles(const std::wstring& programDirectory, std::vector<PatchFileEntry>& entries,
                                          const InstalledFiles* record)
{
    filesDone = 0;
    filesTotal = static_cast<std::int32_t>(entries.size());
    bytesDone = 0;
    enterPhase(PatcherState::CheckingFiles);

    // Files are independent of each other here, so they are read on several
    // cores at once; the counts come out the same in any order.
    const int threads = environment_.checkConcurrency;
    FilesInFlight files(*this, entries.size(), runsConcurrently(entries.size(), threads));
    std::vector<CheckOutcome> outcomes(entries.size());
    forEachConcurrently(
        entries.size(), threads,
        [&](std::size_t i) {
            PatchFileEntry& entry = entries[i];
            FileProgress progress = files.start(i, toWide(entry.path), 100);
            // A pause holds the check between files (one being read is
            // finished); a stop skips the rest.
            if (pace.awaitGoing(&stopRequested))
                outcomes[i] = checkOne(programDirectory, entry,
                                       isPlayerFile(entry.path, environment_.playerEditableFiles), record,
                                       progress, bytesDone, filesDone);
            files.finish(i);
        },
        [&] { files.publish(); });

    LocalCheckCounts counts;
    std::int64_t updateBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (outcomes[i] == CheckOutcome::Unchecked) {
            ++counts.uncheckedCount;
        } else if (outcomes[i] == CheckOutcome::Update) {
            ++counts.updateCount;
            updateBytes += entries[i].compressedSize;
        }
    }
    counts.updateBytes = updateBytes;
    return counts;
}

} // namespace orvendal
