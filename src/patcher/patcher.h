#pragma once
// The update engine. One Patcher per process; its runs execute on the patcher
// thread (threadMain) while the window thread polls the public fields below.
// Counters and flags are atomics; texts are SharedText. The window thread
// writes only repairMode (before a run), state (reset to Idle before a run),
// reportContinue and then reportPending (answering a report).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/deployment.h"
#include "patcher/patch_file_entry.h"
#include "patcher/patcher_state.h"
#include "patcher/shared_text.h"
#include "transfer/http_transfer.h"

namespace orvendal {

struct PatcherEnvironment {
    std::wstring programDirectory;   // the only directory a run changes; no trailing separator
    std::wstring launcherPath;       // the launcher executable a self-update replaces
    Deployment deployment;
    TransferOptions transfer;
    // Called on the patcher thread with every new statusMessage (captions and
    // results), e.g. for the log. May be empty.
    std::function<void(const std::wstring&)> onStatusMessage;

    // The product's environment: moduleDirectory(), moduleFilePath(),
    // Deployment::builtIn(), the 60-second stall limit.
    static PatcherEnvironment forThisProcess();
};

class Patcher {
public:
    // Deletes "<programDirectory>/old_launcher.bak" left by a self-update.
    explicit Patcher(PatcherEnvironment environment);
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    std::atomic<std::int32_t> fileProgress{0};
    std::atomic<std::int32_t> fileProgressMax{0};
    std::atomic<std::int32_t> filesDone{0};
    std::atomic<std::int32_t> filesTotal{0};
    std::atomic<std::int32_t> bytesDone{0};
    std::atomic<std::int32_t> bytesTotal{0};
    SharedText currentFile;
    SharedText statusMessage{L"Initializing..."};
    SharedText launcherUpdateText;
    SharedText newsText;
    std::atomic<bool> reportPending{false};
    std::atomic<bool> reportContinue{false};
    SharedText reportText;
    std::atomic<bool> repairMode{false};
    std::atomic<PatcherState> state{PatcherState::Idle};

    // Patcher thread entry: tries the deployment's servers in turn.
    void threadMain();

    // One complete pass against the server at `baseUrl` (the URL before
    // "/patch"). True when the run ended with Finished. A successful launcher
    // self-update ends the process instead of returning.
    bool run(const std::string& baseUrl, bool listDownloadFailures);

    const PatcherEnvironment& environment() const { return environment_; }

private:
    PatcherEnvironment environment_;
};

} // namespace orvendal
