#include "app/launcher.h"

#include "app/speed_limit.h"
#include "patcher/speed_limit_file.h"
#include "platform/log.h"
#include "platform/text_encoding.h"
#include "transfer/http_transfer.h"

namespace orvendal {

PatcherEnvironment Launcher::afterTransfersInitialised(PatcherEnvironment environment)
{
    // The transfer layer is initialised before the Patcher exists.
    initTransfers();
    return environment;
}

Launcher::Launcher(LauncherOptions options)
    : clock_(std::move(options.clock)),
      patcher_(afterTransfersInitialised(std::move(options.patcherEnvironment))),
      window_(std::move(options.window)),
      elevationProgram_(std::move(options.elevationProgram)),
      gameExecutable_(std::move(options.gameExecutable)),
      gameArguments_(std::move(options.gameArguments))
{
    window_.setCloseHandler([this] { requestClose(); });
    const std::int64_t limit = readSpeedLimit(patcher_.environment().programDirectory);
    patcher_.pace.setLimit(limit);
    window_.showSpeedLimitItem(speedLimitItemLabel(limit));
    if (limit > 0)
        platform::logLine("Kept from the last start: " + platform::toUtf8(speedLimitItemLabel(limit)));
}

void Launcher::requestClose()
{
    // Asked already, or the window closes once the stopped run has ended.
    if (window_.views().shows(View::CloseQuestion) || stopping_)
        return;
    // Closing mid-run would cut the files in work; a report holds the run
    // with nothing in transfer, and other phases lose nothing.
    const PatcherState state = patcher_.state;
    if ((state == PatcherState::CheckingFiles || state == PatcherState::UpdatingFiles) && !patcher_.reportPending) {
        platform::logLine("Close asked: Stop the update?");
        window_.askToClose();
        return;
    }
    // The window goes at once; the main loop ends on running().
    window_.closeNow();
}

bool Launcher::updateRuns() const
{
    const PatcherState state = patcher_.state;
    return (state == PatcherState::CheckingFiles || state == PatcherState::UpdatingFiles) && !stopping_;
}

bool Launcher::idle() const
{
    return settled_ && window_.atRest();
}

void Launcher::joinPatcherThread()
{
    if (patcherThread_.joinable())
        patcherThread_.join();
}

} // namespace orvendal
