#pragma once
// The update engine. One Patcher per process; its runs execute on the patcher
// thread (threadMain) while the window thread polls the public fields below.
// Counters and flags are atomics; texts are SharedText. The window thread
// writes only repairMode (before a run), state (reset to Idle before a run),
// reportContinue and then reportPending (answering a report).
//
// Every phase operation below runs on the patcher thread, one at a time, and
// reports failure through its result (and per file on the entries); none
// throws. The local check and the file update hand files to threads of their
// own meanwhile and return when every file is done. Tests call them one by
// one on a Patcher of their own.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/language_choice.h"
#include "settings/translation.h"
#include "settings/build_settings.h"
#include "settings/deployment.h"
#include "patcher/chunk_update.h"
#include "patcher/patch_file_entry.h"
#include "patcher/patcher_state.h"
#include "patcher/phase_caption.h"
#include "patcher/shared_text.h"
#include "patcher/transfer_boxes.h"
#include "transfer/http_transfer.h"

namespace orvendal {

struct InstalledFiles;

// One per processor core, at most 4: reading a warm file is bound by memory
// bandwidth, which a few cores saturate.
int defaultCheckConcurrency();

struct PatcherEnvironment {
    std::wstring programDirectory;   // the only directory a run changes; no trailing separator
    std::wstring launcherPath;       // the launcher executable a self-update replaces
    Deployment deployment;
    TransferOptions transfer;
    // Files the update verifies, rebuilds and unpacks at once; 1 updates
    // them one after another in list order, each going through download,
    // verify and unpack.
    int fileUpdateConcurrency = orvendal::fileUpdateConcurrency;
    // With more than one file at once: the files under way at once. Copies
    // below largestCopyFetchedAhead (patcher/update_space.h) are fetched
    // ahead of their turn among fileUpdateConcurrency, as many at a time as
    // the session's server carries (transfer/request_slots.h); twice that
    // many files, so that a stream that ends finds a file to fetch next
    // while fetched copies wait for their turn.
    int fetchedAhead = 2 * orvendal::transferStreams;
    // Files the local check reads at once (one per core, by default).
    int checkConcurrency = defaultCheckConcurrency();
    // Called on the patcher thread with every new statusMessage (captions and
    // results, and the empty text that hands over to per-file progress), e.g.
    // for the log. May be empty.
    std::function<void(const std::wstring&)> onStatusMessage;
    // Published paths the player may edit: installed when missing, otherwise
    // neither checked nor replaced, and never removed.
    std::vector<std::wstring> playerEditableFiles{playerFiles.begin(), playerFiles.end()};
    // This process was started by its own self-update (patcher/self_update_mark.h):
    // it does not update itself again, whatever launcher is published.
    bool startedBySelfUpdate = false;
    // Set: a self-update ends the process with this status as soon as the new
    // launcher is in place, without starting it (tools without a window).
    // Unset: the new launcher is started with "-ignoreinstances" and the
    // process ends with status 0.
    std::optional<int> exitAfterLauncherReplaced;
    // The channel every run reads, whatever branch the player chose
    // (orvendal-run --channel). Unset: the branch the player chose
    // (patcher/chosen_branch.h), or deployment.channel without a choice.
    std::optional<std::string> channelOverride;
    // The news documents asked for before news.txt, first found first
    // ("pt_BR", "pt": news.pt_BR.txt, news.pt.txt): those of the player's
    // language, none for English.
    std::vector<std::string> newsLanguages = languageCandidatesBeyondEnglish(playerLanguage());

    // The product's environment: moduleDirectory(), moduleFilePath(),
    // Deployment::builtIn(), the 60-second stall limit, whether a
    // self-update started this process.
    static PatcherEnvironment forThisProcess();
};

// What a verified version document publishes (empty values: nothing usable).
struct PublishedVersion {
    std::int32_t gameVersion = 0;
    std::int32_t launcherVersion = 0;   // hundredths: 103 is "1.03"
    std::string launcherChecksum;       // SHA-256 of the launcher, as published
    std::int64_t launcherSize = 0;      // bytes of the launcher; 0 or less: not published
    std::int32_t updateServerCount = 0;
    // The SHA-256 that the version's file list and chunk list must have
    // (patch_info_checksum, chunk_list_checksum), as published, malformed
    // ones too; unset when the document binds none, as older publishers'
    // documents do.
    std::optional<std::string> fileListDigest;
    std::optional<std::string> chunkListDigest;
    // A staged rollout (patcher/staged_rollout.h): the version a share of
    // installations moves to, that share in percent, and its lists' digests
    // as above. 0: none.
    std::int32_t rolloutVersion = 0;
    std::int32_t rolloutPercent = 0;
    std::optional<std::string> rolloutFileListDigest;
    std::optional<std::string> rolloutChunkListDigest;
};

// Outcome of checkLocalFiles.
struct LocalCheckCounts {
    std::int32_t uncheckedCount = 0;  // files that exist but could not be read
    std::int32_t updateCount = 0;     // files marked for update
    std::int64_t updateBytes = 0;     // compressed bytes the update will download
};

// Outcome of updateFiles.
struct FileUpdateCounts {
    std::int32_t failedCount = 0;        // every marked file that failed
    std::int32_t localFailureCount = 0;  // those that failed on this computer
    bool outOfSpace = false;             // among those, some found the disk full
};

class Patcher {
public:
    // Deletes "<programDirectory>/old_launcher.bak" left by a self-update.
    explicit Patcher(PatcherEnvironment environment);
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    // Byte counters are 64-bit: one file or one phase may hold many GiB.
    std::atomic<std::int64_t> fileProgress{0};
    std::atomic<std::int64_t> fileProgressMax{0};
    std::atomic<std::int32_t> filesDone{0};
    std::atomic<std::int32_t> filesTotal{0};
    std::atomic<std::int64_t> bytesDone{0};
    std::atomic<std::int64_t> bytesTotal{0};
    // While the transfer of the file shown waits to try again: the seconds
    // left, negative while it waits for a server it cannot reach
    // (TransferRequest::retryInSeconds); 0 otherwise.
    std::atomic<std::int32_t> fileRetrySeconds{0};
    SharedText currentFile;
    SharedText statusMessage{std::wstring(phaseCaption(PatcherState::Idle))};
    SharedText launcherUpdateText;
    // The verified news of the channel the last run read; fetched by the
    // first run and by a run that reads another channel than the news came
    // from (the player switched branches).
    SharedText newsText;
    // The verified branches document of the channel the last run read
    // (patcher/branches.h), as wide text; empty when it offers none. Set by
    // every run once its version document has been checked.
    SharedText branchList;
    // The channel the current (or last) run reads, set as it starts; empty
    // for the default layout.
    SharedText channelInUse;
    std::atomic<bool> reportPending{false};
    std::atomic<bool> reportContinue{false};
    SharedText reportText;
    SharedText reportList; // every failed file of the report (failedFilesList)
    std::atomic<bool> repairMode{false};
    // Set before a result that the disk cannot hold the update (refused
    // before the download, or the disk filled meanwhile): a repair needs the
    // same room, so only freeing space helps. Cleared when a run starts.
    std::atomic<bool> outOfSpace{false};
    std::atomic<PatcherState> state{PatcherState::Idle};
    // Set by the window thread to stop the update (the player closed the
    // window): the run ends as soon as it can and later runs end at once.
    // Transfers end without a box and a cut download continues at the next
    // start; no further file is checked or updated; no report is shown; the
    // settings file keeps 0. The run ends with LocalFilesFailed (no other
    // server is tried) and "Update stopped." Stays set.
    std::atomic<bool> stopRequested{false};
    // Pause and download rate limit of every transfer of a run (set by the
    // window thread, or a script's command line, at any time): a pause holds
    // the transfers (TransferPace) and the check between files; a limit
    // holds all bodies together to its rate. Not reset between runs.
    TransferPace pace;

    // Patcher thread entry: tries the deployment's servers in turn until one
    // finishes, a local failure ends the attempts, or a report is answered
    // with stop (a new run may be waiting for this one to end). repairMode is
    // read once, at the start. `state` shows a phase until the last attempt
    // is over and only then its result, so the window never sees an end
    // between two servers.
    void threadMain();

    // One complete pass against the server at `baseUrl` (the URL before
    // "/patch"), reading the folder of the deployment's channel
    // (settings/channel.h); its result is set in `state`, after `statusMessage`. True
    // when the run ended with Finished. A successful launcher self-update ends
    // the process instead of returning.
    bool run(const std::string& baseUrl, bool listDownloadFailures);

    const PatcherEnvironment& environment() const { return environment_; }

    // --- Phases of a run, in the order run() calls them ---

    // The channel the next run reads: channelOverride, the branch the
    // player chose, or the deployment's channel. Any thread.
    std::string channelOfNextRun() const;

    // The verified branches document of the channel at `patchUrl` as wide
    // text; empty when there is none (no box, no log line: most channels
    // offer no branches), or it does not verify (logged).
    std::wstring fetchBranches(const std::string& patchUrl);

    // The verified news document as wide text; empty when it or its signature
    // could not be fetched or the signature does not verify. Leaves state
    // alone, and may run on another thread than the patcher's, beside the
    // version check. `boxes` is the turn of its boxes among the run's.
    std::wstring fetchNews(const std::string& patchUrl, const BoxTurn& boxes = {});

    // The version in the settings file; 0 when missing, empty or not a
    // number, or when it is the version of another channel than the run's
    // (a switch installs the chosen channel's version, whatever its number).
    std::int32_t readInstalledVersion(const std::wstring& programDirectory);

    // Fetches and verifies the version document. A document whose expiry
    // (`expires`, RFC 3339) has passed on this computer's clock or cannot be
    // read is refused like one whose signature does not verify. On a failed
    // fetch or a refused document returns false with `published` untouched;
    // otherwise empties it first, then fills it (false, left empty, when the
    // document is malformed). Each refusal is logged with its reason. The
    // document and its signature are fetched at once; `boxes` is the turn of
    // their boxes among the run's.
    bool checkForUpdates(const std::string& patchUrl, PublishedVersion& published, const BoxTurn& boxes = {});

    // Replaces environment().launcherPath with the published launcher when its
    // SHA-256 equals `launcherChecksum`, starts it with "-ignoreinstances" and
    // ends the process with status 0 (or as exitAfterLauncherReplaced says).
    // A download longer than a published `launcherSize` (above 0) fails as
    // soon as it grows past it. A download that is no program for this
    // system and machine (platform/executable_kind.h) is refused before
    // anything is swapped, and its checksum remembered
    // (patcher/refused_launcher.h). Returns (always false) only on failure,
    // with the old launcher in place and no download or backup left. Every
    // outcome leaves a log line.
    bool updateLauncher(const std::wstring& programDirectory, const std::string& patchUrl,
                        const std::string& launcherChecksum, std::int64_t launcherSize = 0);

    // The file list and its detached signature, fetched at once; empty text
    // for either that failed (each failure shows its box, the list's first).
    // The run takes the list only when the signature verifies and its
    // SHA-256 is the one the version document binds (patcher/signed_pair.h).
    struct PatchInfo {
        std::string list;
        std::string signature;
    };
    PatchInfo downloadPatchInfo(const std::string& versionUrl);

    // The entries of a file list, in list order; empty when the list is
    // unusable (a line with fewer than five fields, a path that could leave
    // the program directory, or a path that is another listed path followed
    // by ".gz", where that one's download would land, or a name ending like
    // the launcher's staging files and resume records, ".orvendal-new" and
    // ".orvendal-resume"). Sets bytesDone 0,
    // bytesTotal the sum of sizes (0 for an unusable list).
    std::vector<PatchFileEntry> parsePatchInfo(const std::string& text);

    // Compares every entry with its local file by existence, size and CRC-32;
    // marks needsUpdate, or failed with "failed to open for checking". A file
    // that `record` (the record of the installed files; none: every file is
    // read) vouches for is not read: it is current when it was installed for
    // the entry now published, and marked (installedAsRecorded) otherwise. A
    // file read for want of that, but installed for another entry, is also
    // cut into its chunks in the same pass (installedChunks) when it is
    // marked. Sets each current file's `facts`.
    LocalCheckCounts checkLocalFiles(const std::wstring& programDirectory, std::vector<PatchFileEntry>& entries,
                                     const InstalledFiles* record = nullptr);

    // Downloads, verifies and unpacks every entry marked needsUpdate (from
    // `versionUrl`, a version folder of the deployment's channel, and the
    // chunk store of patch/ that every channel shares); records
    // each failure on its entry and sets the `facts` of each file it put in
    // place. An entry `chunkFiles` names is first rebuilt from chunks
    // (patcher/chunk_update.h), its installed chunks where the check's cut
    // or, for a file installedAsRecorded, the index that
    // `installedChunkFiles` (the chunk list of the recorded version) names
    // place them; its gzip copy follows only when that does not work. Elevated, an entry whose download or file a link
    // would carry out of the program directory fails locally ("failed to
    // decompress") before anything is fetched.
    FileUpdateCounts updateFiles(const std::wstring& programDirectory, const std::string& versionUrl,
                                 std::vector<PatchFileEntry>& entries, std::int32_t updateCount,
                                 std::int64_t updateBytes, const ChunkFiles& chunkFiles = {},
                                 const ChunkFiles& installedChunkFiles = {});

    // Publishes the report of the failed entries under `header` and waits,
    // polling every 100 ms, until the window thread clears reportPending.
    // Returns reportContinue: true means go on; false at once, with nothing
    // published, after stopRequested. An answer to stop also ends
    // threadMain after the current run, whatever that run does with it.
    bool reportFailedFiles(std::vector<PatchFileEntry> entries, const std::wstring& header);

private:
    // One pass of run() that sets the result message but leaves `state` at
    // the last phase, for the caller to publish.
    PatcherState attempt(const std::string& baseUrl, bool listDownloadFailures, bool repair);
    // Every statusMessage assignment goes through here so the observer sees it.
    void setStatusMessage(std::wstring text);
    // `state` becomes `phase`, `statusMessage` its caption (phaseCaption).
    void enterPhase(PatcherState phase);
    PatcherState conclude(PatcherState result, std::wstring message);
    // A run that installed every file of `entries`, the version `published`
    // names: Finished with `message`, with the version and the record of the
    // installed files written, or LocalFilesFailed when the files could not
    // be put on the disk and the version was held back.
    PatcherState concludeInstalled(const std::vector<PatchFileEntry>& entries, const PublishedVersion& published,
                                   std::wstring message);
    PatcherState concludeStopped();
    // Takes the channel of the run that starts (channel_, channelInUse).
    void startRun();
    // "Could not connect to update server!", and why when an expired version
    // document was refused.
    std::wstring unreachableMessage() const;
    // What a verified version document (`published`) asks of this launcher:
    // updateLauncher when it publishes a newer launcher, unless this process
    // was started by its own self-update or the launcher published is one
    // this launcher refused before as no program for its system. Forgets
    // that refusal once another launcher's checksum is published. Logs what
    // it does.
    void selfUpdate(const std::wstring& programDirectory, const std::string& patchUrl,
                    const PublishedVersion& published);

    PatcherEnvironment environment_;
    // The channel the run reads (channelOfNextRun, taken as it starts).
    // Patcher thread.
    std::string channel_;
    // The channel whose news newsText holds. Patcher thread.
    std::string newsChannel_;
    // A report was answered with stop during this threadMain. Patcher thread only.
    bool stopAnswered_ = false;
    // The expiry of a version document refused during this threadMain (or
    // run) because it had passed. Patcher thread only.
    std::optional<std::int64_t> expiredVersionDocument_;
};

} // namespace orvendal
