/*
 * Maps a run's phase to fixed text with a plain switch.
 */
#include "patcher/phase_caption.h"

namespace orvendal {

std::wstring_view phaseCaption(PatcherState state)
{
    switch (state) {
    case PatcherState::Idle:
        return L"Initializing...";
    case PatcherState::ReadingInstalledVersion:
        return L"Determining installed version...";
    case PatcherState::CheckingForUpdates:
        return L"Checking for updates...";
    case PatcherState::DownloadingPatchInfo:
        return L"Downloading latest patch info...";
    // UpdatingLauncher, CheckingFiles, UpdatingFiles and the results land here, as would a newly
    // added state until it gets a case.
    default:
        return {};
    }
}

} // namespace orvendal
