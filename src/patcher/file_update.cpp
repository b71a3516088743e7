#include "patcher/patcher.h"

#include "settings/channel.h"
#include "settings/paths.h"
#include "patcher/chunk_update.h"
#include "patcher/files_in_flight.h"
#include "patcher/elevated_changes.h"
#include "patcher/failed_files_report.h"
#include "patcher/published_path.h"
#include "patcher/transfer_boxes.h"
#include "platform/file_facts.h"
#include "patcher/update_space.h"
#include "patcher/work_slots.h"
#include "platform/file_permissions.h"
#include "platform/file_system.h"
#include "platform/windows_names.h"
#include "platform/staged_file.h"
#include "transfer/digests.h"
#include "transfer/http_transfer.h"
#include "transfer/unpack_on_arrival.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvendal {

namespace {

// What one entry's update needs besides the entry.
struct UpdateContext {
    const std::wstring& programDirectory;
    const std::string& versionUrl;
    const std::string& storeUrl; // patch/, where the chunk store lies
    const ChunkFiles& chunkFiles;
    const ChunkFiles& installedChunkFiles; // of the version the record of the installed files names
    const TransferOptions& transfer;
    std::atomic<std::int64_t>& bytesDone;
    std::atomic<std::int64_t>& bytesTotal;
    std::atomic<std::int32_t>& filesDone;
    FailureBoxGate& boxGate;
    std::atomic<bool>& outOfSpace; // a file of this phase found the disk full
    // The files that may be verified, rebuilt and unpacked at once.
    WorkSlots& workSlots;
};

// A file's turn among those worked on at once. A small copy is fetched
// before its file takes a turn (its transfer is a stream beside many
// others); every other file takes its turn first, for its transfer unpacks
// or rebuilds while it runs.
class WorkTurn {
public:
    explicit WorkTurn(WorkSlots& slots) : slots_(slots) {}
    ~WorkTurn()
    {
        if (held_)
            slots_.give();
    }
    WorkTurn(const WorkTurn&) = delete;
    WorkTurn& operator=(const WorkTurn&) = delete;

    void take()
    {
        if (!held_)
            slots_.take();
        held_ = true;
    }

private:
    WorkSlots& slots_;
    bool held_ = false;
};

constexpr const wchar_t* notEnoughSpace = L"not enough disk space";

// The set-aside staging file of `installedPath` (install_record.h), or
// nothing when this run may not touch that name.
std::wstring setAsidePathOf(const std::wstring& programDirectory, const std::wstring& installedPath)
{
    std::wstring path = installedPath + std::wstring(platform::setAsideSuffix);
    return mayChange(programDirectory, path, LinkAtEnd::NotFollowed) ? path : std::wstring();
}

struct RemovedAtEnd {
    explicit RemovedAtEnd(std::wstring path) : path(std::move(path)) {}
    ~RemovedAtEnd()
    {
        if (!path.empty())
            platform::removeFile(path);
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    std::wstring path;
};

// The staging file of a new file, in a directory that may not exist yet;
// null when it cannot be created.
std::FILE* openStaging(platform::StagedFile& staged)
{
    std::FILE* file = staged.open("w+b");
    if (!file && createParentDirectories(staged.path()))
        file = staged.open("w+b");
    return file;
}

// What a cut update of a file with chunk data leaves in its staging file is
// the start of the new file, which the next run takes up chunk by chunk (its
// leftover cleanup sets it aside): kept, unless it holds nothing. A full disk
// keeps it too, whatever the last flush could still write: every chunk taken
// from it is held to its digest, so a start cut anywhere is of use.
enum class Cut { Stopped, DiskFull };
void keepStartForLater(platform::StagedFile& staged, Cut cut = Cut::Stopped)
{
    std::FILE* file = staged.file();
    if (!file)
        return;
    const bool flushed = std::fflush(file) == 0;
    if ((flushed || cut == Cut::DiskFull) && platform::fileLength(file).value_or(0) > 0)
        staged.keepForLater();
}

// Download, verify, unpack. Records a failure on the entry; true when the
// failure lay on this computer.
bool updateOne(const UpdateContext& context, PatchFileEntry& entry, FileProgress progress)
{
    auto fail = [&](const wchar_t* why, bool local) {
        entry.failed = true;
        entry.errorText = why;
        return local;
    };

    const std::wstring installedPath = localPathOf(context.programDirectory, entry.path);
    const std::wstring gzipPath = installedPath + L".gz";
    const std::string url = context.versionUrl + "/files/" + encodeUrlPath(entry.path) + ".gz";

    platform::StagedFile staged(installedPath);
    // The staging file a killed run left, set aside by the leftover cleanup:
    // of use to this update only, so it goes when the update ends, however
    // it ends. The checks share one look at the file's directory.
    const std::wstring setAsidePath = installedPath + std::wstring(platform::setAsideSuffix);
    const bool allowed = mayChangeAll(context.programDirectory, {{setAsidePath, LinkAtEnd::NotFollowed},
                                                                 {installedPath, LinkAtEnd::Followed},
                                                                 {gzipPath, LinkAtEnd::Followed},
                                                                 {staged.path(), LinkAtEnd::Followed}});
    const std::wstring interruptedPath = allowed ? setAsidePath : setAsidePathOf(context.programDirectory, installedPath);
    const RemovedAtEnd interrupted(interruptedPath);
    if (!allowed)
        return fail(L"failed to decompress", true);
    // Once the copy is whole it goes too: the room its unpacking lacked is
    // the room a later run needs, and that run fetches it again. (A copy a
    // full disk cut short stays with its record: the transfer keeps it.)
    auto outOfSpace = [&] {
        context.outOfSpace = true;
        platform::removeFile(gzipPath);
        return fail(notEnoughSpace, true);
    };
    auto writeFailed = [&](int error) { return error == ENOSPC ? outOfSpace() : fail(L"failed to decompress", true); };
    // A file with chunk data keeps no copy: what its unpacking or rebuild
    // wrote is the start a later run takes up, as after a stop.
    auto startWriteFailed = [&](int error) {
        if (error != ENOSPC)
            return fail(L"failed to decompress", true);
        keepStartForLater(staged, Cut::DiskFull);
        return outOfSpace();
    };

    // A file with a chunk index is rebuilt from the chunks on the disk and
    // those it lacks, when that costs no more than its gzip copy and works;
    // a new file too, from its chunks alone.
    const auto listed = context.chunkFiles.find(entry.path);
    const bool chunked = listed != context.chunkFiles.end();
    WorkTurn turn(context.workSlots);
    if (chunked || entry.compressedSize >= largestCopyFetchedAhead)
        turn.take();
    if (chunked) {
        // Nothing continues a copy that an earlier launcher kept of such a
        // file: it goes, with its record, before the new file takes room.
        platform::removeFile(gzipPath);
        platform::removeFile(resumeRecordName(gzipPath));
    }
    bool rebuilt = false;
    if (chunked) {
        InstalledChunks installed{nullptr, entry.installedChunks};
        if (auto recorded = context.installedChunkFiles.find(entry.path);
            entry.installedAsRecorded && recorded != context.installedChunkFiles.end())
            installed.recordedIndex = &recorded->second;
        if (std::FILE* plain = openStaging(staged)) {
            const RebuildResult rebuild =
                rebuildFromChunks(entry, listed->second, installedPath, interruptedPath, plain, context.storeUrl,
                                  context.transfer,
                                  {progress.bytes, progress.maximum, &context.bytesDone, &context.bytesTotal},
                                  installed);
            if (rebuild.outcome == RebuildResult::Outcome::Stopped) {
                keepStartForLater(staged);
                return fail(L"downloading unsuccessful", false);
            }
            rebuilt = rebuild.outcome == RebuildResult::Outcome::Rebuilt;
            // The copy would need the room the rebuild found missing.
            if (!rebuilt && rebuild.writeError == ENOSPC)
                return startWriteFailed(rebuild.writeError);
            if (!rebuilt && publishesNoCopy(entry)) {
                // No copy to take: the chunks were the only way.
                if (rebuild.writeError != 0)
                    return writeFailed(rebuild.writeError);
                keepStartForLater(staged);
                return fail(L"downloading unsuccessful", false);
            }
        }
    }
    // A large file is unpacked into its staging file while its copy arrives:
    // by the time the copy is verified, most of the new file is on the disk.
    // Only a file without chunk data keeps its copy on the disk as well, for
    // a later run to continue a cut download; one with chunk data is
    // unpacked as it arrives and nowhere else, and a later run takes up what
    // a cut one unpacked, chunk by chunk: each byte is written once.
    bool unpackedOnArrival = false;
    if (!rebuilt) {
        const bool keepsCopy = !chunked;
        std::optional<UnpackOnArrival> unpack;
        if (!keepsCopy || entry.compressedSize >= smallestBodyUnpackedOnArrival) {
            // A new file's directory is made by its download, which has not
            // begun yet.
            if (std::FILE* early = openStaging(staged))
                unpack.emplace(early, entry.size);
            else if (!keepsCopy)
                return writeFailed(errno);
        }
        DownloadRequest request;
        request.observer = unpack ? &*unpack : nullptr;
        request.currentBytes = progress.bytes;
        request.runningTotal = &context.bytesDone;
        // The list vouches for this many bytes; a longer body can never verify.
        request.maxBytes = std::max<std::int64_t>(entry.compressedSize, 0);
        request.sha256 = true;
        // A copy cut short, now or by an earlier run, continues from where it
        // stopped: the listed digest names the body it belongs to.
        if (keepsCopy && entry.sha256.size() == 64)
            request.resumeKey = entry.sha256;
        request.retryInSeconds = progress.retrySeconds;
        const TransferResult download = keepsCopy ? downloadBinaryFile(url, gzipPath, request, context.transfer)
                                                  : downloadToObserver(url, request, context.transfer);
        if (download.outOfSpace)
            context.outOfSpace = true;
        if (!download) {
            showTransferFailure(download, {&context.boxGate});
            if (!keepsCopy && (!download.failedLocally || download.outOfSpace)) {
                unpack.reset(); // its thread is done with the file
                keepStartForLater(staged, download.outOfSpace ? Cut::DiskFull : Cut::Stopped);
            }
            return fail(download.outOfSpace ? notEnoughSpace : L"downloading unsuccessful", download.failedLocally);
        }

        // The digest of the copy was taken while it was written.
        const std::string& digest = download.sha256;
        if (digest.size() != 64)
            return fail(L"failed to open for verification", true);
        if (entry.sha256 != digest) {
            // The whole body the server sent (a continued copy that did not
            // verify was fetched whole once more) is not the file the list
            // vouches for: nothing of it is of use to a later run.
            if (keepsCopy) {
                platform::removeFile(gzipPath);
                platform::removeFile(resumeRecordName(gzipPath));
            }
            return fail(verificationFailed, false);
        }
        unpackedOnArrival = unpack && unpack->finished(download.bodyBytes);
        if (!keepsCopy && !unpackedOnArrival)
            return startWriteFailed(unpack->writeError());
    }
    turn.take();

    // A file this user may not write stays as it is, though a rename in its
    // directory could replace it.
    const bool replacing = platform::fileAttributes(staged.target()).has_value();
    if (replacing) {
        std::FILE* writable = platform::openFile(staged.target(), "r+b");
        if (!writable)
            return fail(L"failed to decompress", true);
        std::fclose(writable);
    }

    // Unpacked beside the installed file, which stays as it is until the new
    // one, whole and on the disk, takes its place in one rename.
    // Read as well as written: whether a new file is a program is read back from it.
    std::FILE* plain = rebuilt || unpackedOnArrival ? staged.file() : staged.open("w+b");
    if (!plain)
        return errno == ENOSPC ? outOfSpace() : fail(L"failed to decompress", true);
    if (!rebuilt && !unpackedOnArrival) {
        const UnpackResult unpacked = gunzipInto(gzipPath, plain);
        if (unpacked != UnpackResult::Done)
            return unpacked == UnpackResult::WriteFailed && errno == ENOSPC ? outOfSpace()
                                                                             : fail(L"failed to decompress", true);
    }
    // The replacement must be as startable as the file it replaces; a new
    // file is a program when it starts like one.
    if (std::fflush(plain) != 0)
        return errno == ENOSPC ? outOfSpace() : fail(L"failed to decompress", true);
    if (replacing)
        platform::copyFilePermissions(staged.target(), staged.path());
    else
        platform::grantExecuteIfProgram(plain);
    // One flush of the file system before the version is recorded puts
    // every file of the update on the disk at once (writeInstalledVersion).
    if (!staged.finish(platform::StagedFile::Flush::WithFileSystem))
        return errno == ENOSPC ? outOfSpace() : fail(L"failed to decompress", true);
    if (!staged.replaceTarget())
        return fail(L"failed to decompress", true);
    // As the update leaves it, for the record of the installed files.
    entry.facts = platform::fileFacts(installedPath);

    platform::removeFile(gzipPath);
    ++context.filesDone;
    return false;
}

// Paths compared as Windows compares them (the strictest of the systems'
// file systems, and what a case-insensitive one on Linux does), so that
// entries naming one file there are recognised on every system: the worst
// that comes of it is waiting where no wait was needed.
std::wstring fileKey(std::string_view path)
{
    return platform::windowsFileKey(toWide(path));
}

// For each marked entry, the earlier marked entries it must wait for: those
// naming the same file, a file where it needs a directory, a directory where
// it puts a file, or its directory in another spelling (where "Data" and
// "data" are one directory, the first entry in the list to make it names
// it). Updated at the same time, they could end differently than one after
// the other.
std::vector<std::vector<std::size_t>> sharedPathsBefore(const std::vector<PatchFileEntry*>& marked)
{
    std::vector<std::vector<std::size_t>> waits(marked.size());
    std::unordered_map<std::wstring, std::size_t> lastFile;      // file path -> last entry writing it
    std::unordered_map<std::wstring, std::size_t> lastInside;    // directory -> last entry below it
    // directory -> each spelling of it with the last entry below it so spelled
    std::unordered_map<std::wstring, std::vector<std::pair<std::wstring, std::size_t>>> lastSpelled;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const std::wstring key = fileKey(marked[i]->path);
        std::wstring spelling = toWide(marked[i]->path);
        std::replace(spelling.begin(), spelling.end(), L'\\', L'/');
        // The key keeps every name of the path, so its separators and the
        // spelling's come in the same order.
        for (std::size_t slash = key.find(L'\\'), at = spelling.find(L'/'); slash != std::wstring::npos;
             slash = key.find(L'\\', slash + 1), at = spelling.find(L'/', at + 1)) {
            std::vector<std::pair<std::wstring, std::size_t>>& spelled = lastSpelled[key.substr(0, slash)];
            const std::wstring_view directory = std::wstring_view(spelling).substr(0, at);
            bool known = false;
            for (auto& [other, last] : spelled) {
                if (other == directory) {
                    last = i;
                    known = true;
                } else {
                    waits[i].push_back(last);
                }
            }
            if (!known)
                spelled.emplace_back(directory, i);
        }
        // The entry writes its gzip copy beside the file.
        const std::wstring written[] = {key, fileKey(marked[i]->path + ".gz")};
        auto waitFor = [&](const std::unordered_map<std::wstring, std::size_t>& map, const std::wstring& path) {
            if (auto found = map.find(path); found != map.end())
                waits[i].push_back(found->second);
        };
        for (const std::wstring& name : written) {
            waitFor(lastFile, name);
            waitFor(lastInside, name);
        }
        for (std::size_t slash = key.find(L'\\'); slash != std::wstring::npos; slash = key.find(L'\\', slash + 1))
            waitFor(lastFile, key.substr(0, slash));
        for (const std::wstring& name : written)
            lastFile[name] = i;
        for (std::size_t slash = key.find(L'\\'); slash != std::wstring::npos; slash = key.find(L'\\', slash + 1))
            lastInside[key.substr(0, slash)] = i;
    }
    return waits;
}

} // namespace

FileUpdateCounts Patcher::updateFiles(const std::wstring& programDirectory, const std::string& versionUrl,
                                      std::vector<PatchFileEntry>& entries, std::int32_t updateCount,
                                      std::int64_t updateBytes, const ChunkFiles& chunkFiles,
                                      const ChunkFiles& installedChunkFiles)
{
    filesDone = 0;
    filesTotal = updateCount;
    bytesDone = 0;
    bytesTotal = updateBytes;
    state = PatcherState::UpdatingFiles;

    std::vector<PatchFileEntry*> marked;
    for (PatchFileEntry& entry : entries) {
        entry.failed = false;
        if (entry.needsUpdate)
            marked.push_back(&entry);
    }

    // One box per phase: a server that fails every file must not bury the
    // player in boxes. Every failed file still goes into the report.
    FailureBoxGate boxGate;
    std::atomic<bool> outOfSpace{false};
    // The chunk store is shared by every version and every channel: it lies
    // beside the versions of patch/ and above a channel's folder.
    std::string storeUrl = versionUrl.substr(0, versionUrl.rfind('/'));
    const std::string channelFolder = channelPath(channel_).substr(patchPath.size());
    if (storeUrl.ends_with(channelFolder))
        storeUrl.resize(storeUrl.size() - channelFolder.size());

    // Copies are fetched ahead of the files being worked on: up to
    // fetchedAhead transfers run at once, however few files are unpacked.
    const int workers = environment_.fileUpdateConcurrency;
    const int threads = workers > 1 ? std::max(workers, environment_.fetchedAhead) : 1;
    WorkSlots workSlots(static_cast<std::size_t>(std::max(workers, 1)));
    const UpdateContext context{programDirectory, versionUrl, storeUrl, chunkFiles, installedChunkFiles,
                                environment_.transfer, bytesDone, bytesTotal, filesDone, boxGate,
                                outOfSpace, workSlots};
    const bool concurrent = runsConcurrently(marked.size(), threads);
    FilesInFlight files(*this, marked.size(), concurrent);
    const std::vector<std::vector<std::size_t>> waits =
        concurrent ? sharedPathsBefore(marked) : std::vector<std::vector<std::size_t>>(marked.size());
    std::vector<char> local(marked.size(), 0);

    forEachConcurrently(
        marked.size(), threads,
        [&](std::size_t i) {
            // Earlier entries are taken first, so whatever this one waits for
            // is under way already.
            for (std::size_t earlier : waits[i])
                while (!files.finished(earlier))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PatchFileEntry& entry = *marked[i];
            FileProgress progress = files.start(i, toWide(entry.path), entry.compressedSize);
            if (outOfSpace) {
                // No file starts once the disk is full; each is a local
                // failure that writes nothing. What an earlier run kept for
                // it (a cut copy with its record, the start of its staging
                // file) stays: it takes no more room than the run found
                // taken, and the run after space was freed need not fetch
                // it again.
                entry.failed = true;
                entry.errorText = notEnoughSpace;
                local[i] = 1;
            } else if (!stopRequested) {
                local[i] = updateOne(context, entry, progress) ? 1 : 0;
            }
            files.finish(i);
        },
        [&] { files.publish(); });

    FileUpdateCounts counts;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i]->failed) {
            ++counts.failedCount;
            counts.localFailureCount += local[i];
        }
    }
    counts.outOfSpace = outOfSpace;
    return counts;
}

} // namespace orvendal
