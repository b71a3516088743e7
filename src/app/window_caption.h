#pragma once
// What the window's caption says the launcher is doing, so that the task
// bar, the window switcher and screen readers tell it without the window
// being looked at. Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/patcher_state.h"

namespace orvendal {

// The activity alone, e.g. "Checking for updates...", "Updating files" or
// "Ready to play"; "Waiting for your answer" while the failed-files report
// is shown.
std::wstring activityText(PatcherState state, bool reportShown);

// "<title> - <activity>", with " (<percent>%)" after the activity of the
// phases that show progress bars.
std::wstring windowCaption(std::wstring_view title, PatcherState state, bool reportShown, std::int32_t percent);

} // namespace orvendal
