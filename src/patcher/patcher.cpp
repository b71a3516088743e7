#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/channel.h"
#include "settings/paths.h"
#include "settings/translation.h"
#include "config/date_time.h"
#include "patcher/chosen_branch.h"
#include "patcher/install_record.h"
#include "patcher/installed_files.h"
#include "patcher/published_path.h"
#include "patcher/files_in_flight.h"
#include "patcher/self_update_mark.h"
#include "patcher/rollout_bucket.h"
#include "patcher/signed_pair.h"
#include "patcher/staged_rollout.h"
#include "patcher/update_space.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

namespace orvendal {

namespace {

constexpr wchar_t notUpdatedPrefix[] = L"The game was not updated and might not work properly:\n";
constexpr wchar_t checkedHeader[] = L"Following files could not be checked:\n";
constexpr wchar_t updatedHeader[] = L"Following files could not be updated:\n";
constexpr wchar_t notOnDiskText[] = L"The game's files could not be written to the disk.";

// The message of a run that left the game as it was: the prefix, then why.
std::wstring notUpdated(std::wstring_view reason)
{
    return std::wstring(translate(notUpdatedPrefix)) + std::wstring(translate(reason));
}

// Lends a run's session to every transfer of the run.
class RunTransfers {
public:
    RunTransfers(TransferOptions& options, TransferSession& session) : options_(options)
    {
        options_.session = &session;
    }
    ~RunTransfers() { options_.session = nullptr; }
    RunTransfers(const RunTransfers&) = delete;
    RunTransfers& operator=(const RunTransfers&) = delete;

private:
    TransferOptions& options_;
};

} // namespace

int defaultCheckConcurrency()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

PatcherEnvironment PatcherEnvironment::forThisProcess()
{
    PatcherEnvironment environment;
    environment.programDirectory = moduleDirectory();
    environment.launcherPath = moduleFilePath();
    environment.deployment = Deployment::builtIn();
    environment.transfer.extraCaBundle = environment.deployment.extraCaBundle;
    environment.transfer.stallLimitMs = 60000;
    environment.startedBySelfUpdate = takeSelfUpdateMark();
    return environment;
}

Patcher::Patcher(PatcherEnvironment environment)
    : environment_(std::move(environment)), channel_(environment_.deployment.channel)
{
    environment_.transfer.stop = &stopRequested;
    environment_.transfer.pace = &pace;
    const std::wstring backup = environment_.programDirectory + std::wstring(launcherBackupFileName);
    // A self-update that died between its two renames (Windows) left the old
    // launcher only under the backup's name: it goes back first.
    if (!platform::fileAttributes(environment_.launcherPath))
        platform::renameFile(backup, environment_.launcherPath);
    platform::removeFile(backup);
}

void Patcher::setStatusMessage(std::wstring text)
{
    if (environment_.onStatusMessage)
        environment_.onStatusMessage(text);
    statusMessage.set(std::move(text));
}

void Patcher::enterPhase(PatcherState phase)
{
    state = phase;
    setStatusMessage(std::wstring(translate(phaseCaption(phase))));
}

PatcherState Patcher::concludeInstalled(const std::vector<PatchFileEntry>& entries, const PublishedVersion& published,
                                       std::wstring message)
{
    // Files the list no longer names go first: a run ended meanwhile leaves
    // the version unrecorded, and the next run cleans up again.
    const std::wstring& programDirectory = environment_.programDirectory;
    removeUnlistedFiles(programDirectory, entries, environment_.playerEditableFiles, environment_.launcherPath);
    // Files that might never reach the disk are no installed version. Their
    // record is written once they are on it (facts that outlived a crash
    // their data did not would vouch for what is not there), and before the
    // version: a run cut off in between leaves the version at 0 for the next
    // run, which writes the record again.
    // The version of another channel than the build's is recorded with
    // that channel: it counts only while the player stays on it.
    const std::optional<std::string> channel =
        channel_ != environment_.deployment.channel ? std::optional<std::string>(channel_) : std::nullopt;
    if (!writeInstalledVersion(
            programDirectory, published.gameVersion,
            [&] {
                writeInstalledFiles(programDirectory, published.gameVersion, published.chunkListDigest, entries,
                                    environment_.playerEditableFiles);
            },
            channel))
        return conclude(PatcherState::LocalFilesFailed, notUpdated(notOnDiskText));
    return conclude(PatcherState::Finished, std::move(message));
}

PatcherState Patcher::conclude(PatcherState result, std::wstring message)
{
    // Whatever a stopped run ran into afterwards followed from the stop; a
    // run that ended well despite it says so.
    if (stopRequested && result != PatcherState::Finished)
        return concludeStopped();
    // Callers publish the result in `state` only after this: whoever sees
    // the run end finds its message already in place.
    setStatusMessage(std::move(message));
    return result;
}

PatcherState Patcher::concludeStopped()
{
    setStatusMessage(std::wstring(translate(L"Update stopped.")));
    return PatcherState::LocalFilesFailed;
}

std::wstring Patcher::unreachableMessage() const
{
    std::wstring message(translate(L"Could not connect to update server!"));
    if (expiredVersionDocument_) {
        // "2027-01-11T00:00:00Z" as "2027-01-11 00:00 UTC": to the minute is
        // enough for a person; the log has the second.
        const std::string at = rfc3339Text(*expiredVersionDocument_);
        message += fillIn(translate(L"\nThe update information is out of date (it expired %s %s UTC), or this "
                                    L"computer's clock is wrong."),
                          {platform::fromUtf8(at.substr(0, 10)), platform::fromUtf8(at.substr(11, 5))});
    }
    return message;
}

std::string Patcher::channelOfNextRun() const
{
    if (environment_.channelOverride)
        return *environment_.channelOverride;
    return chosenBranch(environment_.programDirectory).value_or(environment_.deployment.channel);
}

void Patcher::startRun()
{
    channel_ = channelOfNextRun();
    channelInUse.set(std::wstring(channel_.begin(), channel_.end()));
    if (channel_ != environment_.deployment.channel)
        platform::logLine("This run reads the branch the player chose: " +
                          (channel_.empty() ? std::string("the default layout") : "channel " + channel_));
}

void Patcher::threadMain()
{
    // A mode set meanwhile is for the next run, never for this one's later servers.
    const bool repair = repairMode;
    startRun();
    stopAnswered_ = false;
    outOfSpace = false;
    expiredVersionDocument_.reset();
    PatcherState result = PatcherState::ServerUnreachable;
    const Deployment& deployment = environment_.deployment;
    for (int server = 1; server <= deployment.updateServerCount; ++server) {
        std::string baseUrl =
            "https://" + deployment.updateHostPrefix + std::to_string(server) + deployment.updateDomainSuffix;
        result = attempt(baseUrl, server == 1, repair);
        // Another server cannot cure a local problem, and after an answer to
        // stop the window is waiting for this thread to end.
        if (result == PatcherState::Finished || result == PatcherState::LocalFilesFailed || stopAnswered_ ||
            stopRequested)
            break;
    }
    state = result;
}

bool Patcher::run(const std::string& baseUrl, bool listDownloadFailures)
{
    outOfSpace = false;
    expiredVersionDocument_.reset();
    startRun();
    const PatcherState result = attempt(baseUrl, listDownloadFailures, repairMode);
    state = result;
    return result == PatcherState::Finished;
}

PatcherState Patcher::attempt(const std::string& baseUrl, bool listDownloadFailures, bool repair)
{
    // Connections and TLS sessions to this server last for the whole run.
    TransferSession session;
    RunTransfers transfers(environment_.transfer, session);

    const std::wstring& programDirectory = environment_.programDirectory;
    // The channel's folder: patch/ itself without a channel.
    const std::string patchUrl = baseUrl + channelPath(channel_);

    // Published paths and documents are read in the build's code page; without
    // it every path would come out empty and name the program directory itself.
    if (!platform::isAnsiAvailable(ansiCodePage()))
        return conclude(PatcherState::LocalFilesFailed,
                        std::wstring(translate(notUpdatedPrefix)) +
                            fillIn(translate(L"The text encoding %s in which the update server names its files is "
                                             L"not available on this computer."),
                                   {platform::fromUtf8(ansiCodePageName())}));

    // The news and the version document do not wait for each other; a box
    // of the news still comes before one of the version check.
    BoxOrder boxes;
    const BoxTurn newsFetch{nullptr, &boxes, 0};
    const BoxTurn versionFetch{nullptr, &boxes, 1};
    std::future<std::wstring> news;
    // Once a process, and again after a switch to another branch, whose
    // news are its own.
    if (newsText.empty() || newsChannel_ != channel_)
        news = std::async(std::launch::async, [&] {
            std::wstring text = fetchNews(patchUrl, newsFetch);
            boxes.finish(newsFetch.step);
            return text;
        });
    else
        boxes.finish(newsFetch.step);

    // The branches are shown as soon as they are known, even when this run
    // goes no further than the version check.
    std::future<void> branches = std::async(std::launch::async, [&] { branchList.set(fetchBranches(patchUrl)); });

    const std::int32_t installedVersion = readInstalledVersion(programDirectory);

    PublishedVersion published;
    checkForUpdates(patchUrl, published, versionFetch);
    if (news.valid()) {
        newsText.set(news.get());
        newsChannel_ = channel_;
    }
    branches.get();
    published = versionForInstallation(published, installedVersion,
                                       [&] { return rolloutBucket(programDirectory); });

    selfUpdate(programDirectory, patchUrl, published);

    if (published.gameVersion <= 0)
        return conclude(PatcherState::ServerUnreachable, unreachableMessage());

    if (!repair && installedVersion >= published.gameVersion)
        return conclude(PatcherState::Finished, std::wstring(translate(L"Latest version already installed!")));

    // Until this run succeeds the installation counts as not up to date.
    writeInstalledVersion(programDirectory, 0);

    const std::string versionUrl = patchUrl + "/" + std::to_string(published.gameVersion);
    // An update to a new version takes chunk data for the files that
    // differ: its chunk list comes beside the file list. A repair asks for
    // it only once the check has found files to update.
    std::future<ChunkFiles> chunkFetch;
    if (!repair || installedVersion < published.gameVersion)
        chunkFetch = std::async(std::launch::async, [&] {
            return fetchChunkFiles(versionUrl, published.chunkListDigest, environment_.deployment,
                                   environment_.transfer);
        });
    PatchInfo info = downloadPatchInfo(versionUrl);
    std::string& list = info.list;
    const std::string& signature = info.signature;

    if (list.empty())
        return conclude(PatcherState::PatchInfoFailed, notUpdated(L"Loading patch info failed!"));
    if (signature.empty())
        return conclude(PatcherState::PatchInfoFailed,
                      notUpdated(L"Loading patch info certificate failed!"));
    // Only the list of this version: a mirror may serve a genuine, signed list
    // of another one under its name.
    const SignedSource listSource{"file list", versionUrl + std::string(fileListName),
                                  versionUrl + std::string(fileListSignatureName), digestSignaturesFor(patchUrl)};
    if (!verifySignedPair(listSource, list, signature, environment_.deployment, environment_.transfer,
                          boundToDigest(published.fileListDigest)))
        return conclude(PatcherState::PatchInfoFailed,
                      notUpdated(L"Patch info certificate verification failed!"));

    std::vector<PatchFileEntry> entries = parsePatchInfo(list);
    writeInstallRecord(programDirectory, entries);
    if (entries.empty())
        return conclude(PatcherState::PatchInfoFailed, notUpdated(L"Corrupted patch info file!"));

    // A repair reads every file, whatever the record says.
    const InstalledFiles record = repair ? InstalledFiles{} : readInstalledFiles(programDirectory);
    const LocalCheckCounts check = checkLocalFiles(programDirectory, entries, repair ? nullptr : &record);
    // Files skipped after a stop look current; they are not.
    if (stopRequested)
        return concludeStopped();
    removeLeftovers(programDirectory, entries);

    if (check.uncheckedCount > 0 && !reportFailedFiles(entries, std::wstring(translate(checkedHeader))))
        return conclude(PatcherState::CheckFailed,
                      notUpdated(L"Some local files could not be checked!"));

    if (check.updateCount == 0) {
        if (check.uncheckedCount > 0)
            return conclude(PatcherState::CheckFailed,
                          notUpdated(L"No local files to update, but some could not be checked!"));
        return concludeInstalled(entries, published, std::wstring(translate(L"All files have been checked and are up to date!")));
    }

    // An update that cannot fit is refused before anything is downloaded,
    // rather than found out when the disk is full. A copy an earlier run
    // kept (one a full disk cut short, say) needs only its rest: once the
    // player freed that much, the retry is not refused.
    for (PatchFileEntry& entry : entries)
        if (entry.needsUpdate && entry.sha256.size() == 64)
            entry.keptCopyBytes = keptCopyLength(localPathOf(programDirectory, entry.path) + L".gz", entry.sha256,
                                                 std::max<std::int64_t>(entry.compressedSize, 0));
    const bool concurrent =
        runsConcurrently(static_cast<std::size_t>(check.updateCount), environment_.fileUpdateConcurrency);
    const int inFlight = concurrent ? environment_.fileUpdateConcurrency : 1;
    const std::uint64_t needed = updateSpaceNeeded(entries, inFlight, concurrent ? environment_.fetchedAhead : 0);
    if (const auto available = platform::freeSpace(programDirectory); available && *available < needed) {
        platform::logLine("The update needs " + std::to_string(needed) + " bytes on the disk, " +
                          std::to_string(*available) + " are free");
        outOfSpace = true;
        return conclude(PatcherState::LocalFilesFailed, notUpdated(notEnoughSpaceText) + L" " +
                                                            spaceNeededText(needed, *available, inFlight));
    }

    const ChunkFiles chunkFiles =
        chunkFetch.valid()
            ? chunkFetch.get()
            : fetchChunkFiles(versionUrl, published.chunkListDigest, environment_.deployment, environment_.transfer);
    // The recorded version's chunk list places the chunks of the files it
    // installed: fetched only when such a file is to be rebuilt.
    ChunkFiles installedChunkFiles;
    if (record.gameVersion != published.gameVersion &&
        std::any_of(entries.begin(), entries.end(), [&](const PatchFileEntry& entry) {
            return entry.needsUpdate && entry.installedAsRecorded && chunkFiles.count(entry.path) != 0;
        }))
        installedChunkFiles = fetchChunkFiles(patchUrl + "/" + std::to_string(record.gameVersion),
                                              record.chunkListDigest, environment_.deployment, environment_.transfer,
                                              "the installed files are cut to find their chunks");
    const FileUpdateCounts update = updateFiles(programDirectory, versionUrl, entries, check.updateCount,
                                                check.updateBytes, chunkFiles, installedChunkFiles);
    if (stopRequested)
        return concludeStopped();

    if (update.localFailureCount > 0) {
        reportFailedFiles(entries, std::wstring(translate(updatedHeader)));
        if (update.outOfSpace) {
            outOfSpace = true;
            return conclude(PatcherState::LocalFilesFailed, notUpdated(notEnoughSpaceText));
        }
        return conclude(PatcherState::LocalFilesFailed,
                      notUpdated(L"Some files had local issues. They might be in use or you "
                                                      L"don't have access to them."));
    }

    if (update.failedCount == 0) {
        return concludeInstalled(entries, published, std::wstring(translate(L"All files have been successfully updated!")));
    }

    if (listDownloadFailures)
        reportFailedFiles(entries, std::wstring(translate(updatedHeader)));
    return conclude(PatcherState::DownloadFailed, notUpdated(L"Some files had download issues."));
}

} // namespace orvendal
