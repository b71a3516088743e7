#pragma once
// The caption a phase puts in `statusMessage`, kept here alone so that
// whatever else names the phase (the window's caption) says the same text.

#include <string_view>

#include "patcher/patcher_state.h"

namespace orvendal {

// "Initializing..." before the first run, "Determining installed
// version...", "Checking for updates..." and "Downloading latest patch
// info..." in the phases of those names; empty in every other state: the
// phases that show per-file progress instead, and the results, which carry
// their own message. Pure; any thread.
std::wstring_view phaseCaption(PatcherState state);

} // namespace orvendal
