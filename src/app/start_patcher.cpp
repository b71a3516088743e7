#include "window/launcher_window.h"

namespace orvendal {

void LauncherWindow::startPatcher(bool repair)
{
    speedSampleTimeMs = 0;
    currentSpeed = 0;
    speedSampleProgress = 0;

    repairButton.disabled = true;
    repairButton.label = repair ? repairingLabel : repairItemLabel;
    if (menuOpen)
        repairButton.invalidate(*this);
    playButton.disabled = true;
    playButton.invalidate(*this);
    showNextStep(NextStep::None);

    patcher.repairMode = repair;
    // Callers come here only when the previous run is ending, so the join is short.
    if (patcherThread.joinable())
        patcherThread.join();
    patcher.state = PatcherState::Idle;
    patcherThread = std::thread([this] { patcher.threadMain(); });
}

} // namespace orvendal
