// The window thread's periodic step: the only place where the Patcher's
// shared state reaches the window and where clicks take effect.

#include "app/launcher.h"

#include "app/progress_labels.h"
#include "app/window_caption.h"
#include "patcher/install_record.h"
#include "platform/log.h"
#include "platform/text_encoding.h"

namespace orvendal {
namespace {

// What helps after a run that ended in `state`: the server again when it
// could not be reached or its list could not be used, otherwise a repair,
// which checks every file in full.
NextStep nextStepAfter(PatcherState state)
{
    switch (state) {
    case PatcherState::ServerUnreachable:
    case PatcherState::PatchInfoFailed:
        return NextStep::RunAgain;
    case PatcherState::CheckFailed:
    case PatcherState::DownloadFailed:
    case PatcherState::LocalFilesFailed:
        return NextStep::Repair;
    default:
        return NextStep::None;
    }
}

} // namespace

void Launcher::tick()
{
    // Read first: what this tick makes of it is all it can act on.
    const bool runEnded = runHasEnded(patcher_.state);
    settled_ = false;
    // Paused time is no time of the estimate, also while an overlay (the
    // close question, say) keeps the bars from being shown.
    if (patcher_.pace.paused())
        speed_.pause(clock_());
    if (finishStopping()) {
        showActivityInTitle();
        return;
    }
    window_.followPointerOutside();
    if (window_.views().overlayShown()) {
        serveOverlay();
    } else if (!showPendingReport()) {
        showNews();
        noticeRunEnd();
        for (WidgetId widget : window_.takeClicks())
            perform(widget);
        showPauseItem();
        showBranches();
        showStatusAndProgress();
    }
    showActivityInTitle();
    // Keys held back behind a click act now, on what the click led to.
    window_.serveHeldKeys();
    // An overlay holds the end of a run back until it is answered, and
    // answering is an event.
    settled_ = runEnded && !stopping_ && (window_.views().overlayShown() || !window_.widget(WidgetId::Play).disabled());
}

bool Launcher::finishStopping()
{
    // After Stop: the window closes once the run has ended. A report the run
    // raised meanwhile has nobody to answer it but the stop.
    if (!stopping_)
        return false;
    if (patcher_.reportPending) {
        patcher_.reportContinue = false;
        patcher_.reportPending = false;
    }
    const bool ended = runHasEnded(patcher_.state);
    if (!ended && clock_() - stoppingSinceMs_ <= stopWaitLimitMs)
        return false;
    platform::logLine(ended ? "Update stopped: the window closes" : "The update did not stop in time: the window closes");
    window_.closeNow();
    return true;
}

void Launcher::serveOverlay()
{
    // An open overlay takes one click a tick; nothing else moves meanwhile.
    if (const std::optional<WidgetId> click = window_.takeClick())
        perform(*click);
}

bool Launcher::showPendingReport()
{
    // The patcher waits for an answer to its report (after Stop, answered by
    // finishStopping).
    if (!patcher_.reportPending || stopping_)
        return false;
    std::wstring report = patcher_.reportText.get();
    platform::logLine("Report shown: " + platform::toUtf8(report));
    window_.showReport(std::move(report));
    return true;
}

void Launcher::showNews()
{
    // A text is read again only once it changes (another branch's news), or
    // every tick would repaint the window.
    if (patcher_.newsText.generation() == shownNewsGeneration_)
        return;
    const std::wstring text = patcher_.newsText.get(shownNewsGeneration_);
    if (window_.showNews(text) == 0)
        return;
    std::string headlines;
    for (std::int32_t i = 0; i < window_.newsCount(); ++i)
        headlines += (i ? " | " : "") + platform::toUtf8(window_.newsPanel(static_cast<std::size_t>(i)).largeText());
    platform::logLine("News shown: " + headlines);
}

void Launcher::noticeRunEnd()
{
    // Whatever the run's result: the player decides whether to play after a
    // failed one.
    if (!window_.widget(WidgetId::Play).disabled() || !runHasEnded(patcher_.state))
        return;
    platform::logLine("Run ended: Play and Repair enabled");
    // A full disk: a repair needs the same room, so none is offered.
    const NextStep next = patcher_.outOfSpace ? NextStep::None : nextStepAfter(patcher_.state);
    window_.showRunEnded(next);
    // Nothing installed yet, or a first install that did not complete: the
    // player installs rather than plays.
    const bool installed = gameInstalled(patcher_.environment().programDirectory, gameExecutable_);
    window_.showInstall(!installed);
    if (!installed)
        platform::logLine("Play says Install: the game is not installed");
    if (next != NextStep::None)
        platform::logLine("Next step offered: " +
                          platform::toUtf8(window_.widget(next == NextStep::Repair ? WidgetId::RepairStep
                                                                                   : WidgetId::RunAgainStep)
                                               .label()));
}

void Launcher::showPauseItem()
{
    // A pause lasts while the update does: after a stop or the end of the
    // run nothing is left to resume.
    const bool available = updateRuns();
    if (!available && patcher_.pace.paused())
        patcher_.pace.setPaused(false);
    window_.showPauseItem(available, patcher_.pace.paused());
}

void Launcher::showBranches()
{
    // Made again only when the run published another list or reads another
    // channel; the window compares the rest.
    const bool newList = patcher_.branchList.generation() != shownBranchesGeneration_;
    const bool newChannel = patcher_.channelInUse.generation() != shownChannelGeneration_;
    if (newList) {
        branches_ = parseBranches(patcher_.branchList.get(shownBranchesGeneration_));
        branchTitles_.clear();
        for (const Branch& branch : branches_)
            branchTitles_.push_back(branch.title);
        std::string titles;
        for (const Branch& branch : branches_)
            titles += (titles.empty() ? "" : " | ") + platform::toUtf8(branch.title);
        if (!titles.empty())
            platform::logLine("Branches offered: " + titles);
    }
    if (newList || newChannel) {
        const std::wstring channel = patcher_.channelInUse.get(shownChannelGeneration_);
        branchInUse_.reset();
        for (std::size_t i = 0; i < branches_.size(); ++i)
            if (std::wstring(branches_[i].channel.begin(), branches_[i].channel.end()) == channel)
                branchInUse_ = i;
    }
    // A branch is chosen between runs, as Repair starts one.
    window_.showBranches(branchTitles_, branchInUse_, runHasEnded(patcher_.state) && !stopping_);
}

void Launcher::showStatusAndProgress()
{
    std::wstring message = patcher_.statusMessage.get();
    const PatcherState state = patcher_.state;
    if (!message.empty()) {
        const std::int64_t now = clock_();
        if (message != statusMessageSeen_) {
            statusMessageSeen_ = message;
            statusSeenSinceMs_ = now;
        }
        // Steps without a byte count (the server slow to answer, a long list
        // download) show that they go on.
        if (state == PatcherState::ReadingInstalledVersion || state == PatcherState::CheckingForUpdates ||
            state == PatcherState::DownloadingPatchInfo)
            message = statusWithElapsedTime(message, now - statusSeenSinceMs_);
        window_.showStatus(std::move(message));
        return;
    }

    const bool launcherOnly = state == PatcherState::UpdatingLauncher;
    window_.showProgress(launcherOnly ? ProgressRows::LauncherOnly : ProgressRows::Both,
                         launcherOnly ? patcher_.launcherUpdateText.get() : std::wstring());
    measureSpeed(state);
    showFileProgress(state);
    // Repainted only when its label or value changed.
    const std::int64_t bytesDone = patcher_.bytesDone;
    const std::int64_t bytesTotal = patcher_.bytesTotal;
    const std::int64_t bytesLeft = state == PatcherState::UpdatingLauncher ? 0 : bytesTotal - bytesDone;
    window_.setTotalBar(totalBarLabel(patcher_.filesDone, patcher_.filesTotal, bytesDone, bytesTotal,
                                      speed_.secondsRemaining(bytesLeft), patcher_.pace.paused()),
                        bytesDone, bytesTotal);
}

void Launcher::measureSpeed(PatcherState state)
{
    // Each phase counts its own bytes from 0: the reading speed of the check
    // says nothing of the downloads after it.
    if (state != measuredState_) {
        speed_.restart();
        measuredState_ = state;
    }
    // The check and the update work on several files at once, so their
    // speed is that of the phase's byte count, not of the one file the bar
    // follows. The launcher's download is alone in its phase. Measured on
    // every tick, moving or not: time in which nothing arrives is time. A
    // pause is not waiting: it is left out.
    if (patcher_.pace.paused()) {
        speed_.pause(clock_());
        return;
    }
    speed_.observe(clock_(), state == PatcherState::UpdatingLauncher ? patcher_.fileProgress.load()
                                                                     : patcher_.bytesDone.load());
}

void Launcher::showFileProgress(PatcherState state)
{
    // Set on every tick; the bar repaints only what changed.
    window_.setFileBar(fileBarLabel(state, patcher_.currentFile.get(), speed_.currentSpeed(), patcher_.fileRetrySeconds,
                                    patcher_.pace.paused(), patcher_.pace.limit()),
                       patcher_.fileProgress, patcher_.fileProgressMax);
}

void Launcher::showActivityInTitle()
{
    const PatcherState state = patcher_.state;
    // The report and the close question both wait for the player.
    const View asking = window_.inputView();
    const bool waiting = asking == View::Report || asking == View::CloseQuestion;
    const ProgressBar& bar = state == PatcherState::UpdatingLauncher ? window_.fileBar() : window_.totalBar();
    window_.setCaption(windowCaption(window_.title(), state, waiting, bar.percent()));
}

} // namespace orvendal
