#pragma once
#include <cstdint>

namespace orvendal {

// Phase of a run, then its result. Every value above UpdatingFiles ends a run.
enum class PatcherState : std::int32_t {
    Idle = 0,
    ReadingInstalledVersion = 1,
    CheckingForUpdates = 2,
    UpdatingLauncher = 3,
    DownloadingPatchInfo = 4,
    CheckingFiles = 5,
    UpdatingFiles = 6,
    Finished = 7,
    ServerUnreachable = 8,
    PatchInfoFailed = 9,
    CheckFailed = 10,
    DownloadFailed = 11,
    LocalFilesFailed = 12,
};

inline bool runHasEnded(PatcherState state)
{
    return static_cast<std::int32_t>(state) > static_cast<std::int32_t>(PatcherState::UpdatingFiles);
}

} // namespace orvendal
