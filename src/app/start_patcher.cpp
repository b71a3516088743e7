#include "app/launcher.h"

namespace orvendal {

void Launcher::startPatcher(bool repair)
{
    // This run's bytes only: "Try again" and Repair measure afresh.
    speed_.restart();
    measuredState_ = PatcherState::Idle;
    // A new run goes at once, whatever held the last one.
    patcher_.pace.setPaused(false);
    window_.showRunStarted(repair);
    settled_ = false;

    patcher_.repairMode = repair;
    // Callers come here only when the previous run is ending, so the join is short.
    joinPatcherThread();
    patcher_.state = PatcherState::Idle;
    patcherThread_ = std::thread([this] { patcher_.threadMain(); });
}

} // namespace orvendal
