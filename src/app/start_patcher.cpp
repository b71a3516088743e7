#include "window/launcher_window.h"

namespace orvendal {

void LauncherWindow::startPatcher(bool repair)
{
    speedSampleTimeMs = 0;
    currentSpeed = 0;
    speedSampleProgress = 0;

    repairButton.setDisabled(true, *this);
    repairButton.setLabel(repair ? repairingLabel : repairItemLabel, *this);
    playButton.setDisabled(true, *this);
    showNextStep(NextStep::None);

    patcher.repairMode = repair;
    // Callers come here only when the previous run is ending, so the join is short.
    if (patcherThread.joinable())
        patcherThread.join();
    patcher.state = PatcherState::Idle;
    patcherThread = std::thread([this] { patcher.threadMain(); });
}

} // namespace orvendal
