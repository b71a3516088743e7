#include "app/window_caption.h"

#include "patcher/phase_caption.h"

namespace orvendal {

std::wstring activityText(PatcherState state, bool reportShown)
{
    if (reportShown)
        return L"Waiting for your answer";
    switch (state) {
    // The phases that caption the status line say the same here.
    case PatcherState::Idle:
    case PatcherState::ReadingInstalledVersion:
    case PatcherState::CheckingForUpdates:
    case PatcherState::DownloadingPatchInfo:
        return std::wstring(phaseCaption(state));
    case PatcherState::UpdatingLauncher:
        return L"Updating the launcher";
    case PatcherState::CheckingFiles:
        return L"Checking files";
    case PatcherState::UpdatingFiles:
        return L"Updating files";
    case PatcherState::Finished:
        return L"Ready to play";
    case PatcherState::ServerUnreachable:
        return L"Could not connect to update server";
    case PatcherState::PatchInfoFailed:
    case PatcherState::CheckFailed:
    case PatcherState::DownloadFailed:
    case PatcherState::LocalFilesFailed:
        return L"The update failed";
    }
    return {};
}

std::wstring windowCaption(std::wstring_view title, PatcherState state, bool reportShown, std::int32_t percent)
{
    std::wstring caption = std::wstring(title) + L" - " + activityText(state, reportShown);
    const bool showsBars = state == PatcherState::UpdatingLauncher || state == PatcherState::CheckingFiles ||
                           state == PatcherState::UpdatingFiles;
    if (showsBars && !reportShown)
        caption += L" (" + std::to_wstring(percent) + L"%)";
    return caption;
}

} // namespace orvendal
