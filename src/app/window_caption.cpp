/*
 * Builds the window caption from the title, the patcher's state and, while bars are in use, a
 * percentage. Launcher::showActivityInTitle calls windowCaption on every tick, which gets its
 * middle part from activityText. A question waiting for the player replaces the activity, whatever
 * the state.
 */
#include "app/window_caption.h"

#include "settings/translation.h"
#include "patcher/phase_caption.h"

namespace orvendal {

std::wstring activityText(PatcherState state, bool reportShown)
{
    // The tick passes true for the close question as well as for the report.
    if (reportShown)
        return std::wstring(translate(L"Waiting for your answer"));
    switch (state) {
    // The phases that caption the status line say the same here.
    case PatcherState::Idle:
    case PatcherState::ReadingInstalledVersion:
    case PatcherState::CheckingForUpdates:
    case PatcherState::DownloadingPatchInfo:
        return std::wstring(translate(phaseCaption(state)));
    case PatcherState::UpdatingLauncher:
        return std::wstring(translate(L"Updating the launcher"));
    case PatcherState::CheckingFiles:
        return std::wstring(translate(L"Checking files"));
    case PatcherState::UpdatingFiles:
        return std::wstring(translate(L"Updating files"));
    case PatcherState::Finished:
        return std::wstring(translate(L"Ready to play"));
    case PatcherState::ServerUnreachable:
        return std::wstring(translate(L"Could not connect to update server"));
    case PatcherState::PatchInfoFailed:
    case PatcherState::CheckFailed:
    case PatcherState::DownloadFailed:
    case PatcherState::LocalFilesFailed:
        return std::wstring(translate(L"The update failed"));
    }
    // Reached only by a value that no case names; without a default label the compiler can warn
    // when a new state is left out.
    return {};
}

std::wstring windowCaption(std::wstring_view title, PatcherState state, bool reportShown, std::int32_t percent)
{
    std::wstring caption = fillIn(translate(L"%s - %s"), {title, activityText(state, reportShown)});
    // Outside these three phases percent is ignored, so a bar's old value cannot appear beside
    // "Ready to play". With 42 in UpdatingFiles the untranslated caption ends in "Updating files
    // (42%)".
    const bool showsBars = state == PatcherState::UpdatingLauncher || state == PatcherState::CheckingFiles ||
                           state == PatcherState::UpdatingFiles;
    if (showsBars && !reportShown)
        caption += fillIn(translate(L" (%s%%)"), {std::to_wstring(percent)});
    return caption;
}

} // namespace orvendal
