// The window thread's periodic step: the only place where the window looks
// at the Patcher and where button clicks take effect.

#include "app/news_links.h"
#include "settings/paths.h"
#include "app/progress_labels.h"
#include "app/window_caption.h"
#include "settings/build_settings.h"
#include "platform/clock.h"
#include "platform/elevation.h"
#include "platform/file_system.h"
#include "platform/gui/video.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "window/launcher_window.h"

#include <algorithm>
#include <chrono>

namespace orvendal {
namespace {

constexpr std::int64_t speedSampleIntervalMs = 500;
constexpr std::size_t speedHistoryLength = 100;
constexpr double bytesPerMB = 1048576.0;

// Clears the click (and the hover it leaves behind) before the action runs.

// Play. A game that cannot be started is named in a box: the player can
// only act on what they see.
bool startGame(const std::wstring& programDirectory, const std::wstring& executable,
               const std::vector<std::wstring>& arguments)
{
    const std::wstring game = programDirectory + L"\\" + executable;
    const std::string shown = platform::nativePath(game);
    if (launchProgram(game, arguments)) {
        platform::logLine("Game started: " + shown);
        return true;
    }
    if (!platform::fileAttributes(game))
        platform::showMessageBox("Error!", "The game was not found:\n" + shown +
                                               "\n\nUse Repair in the settings menu to install it again.",
                                 platform::MessageBoxIcon::Error);
    else
        platform::showMessageBox("Error!", "The game could not be started:\n" + shown, platform::MessageBoxIcon::Error);
    return false;
}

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

void LauncherWindow::showNextStep(NextStep step)
{
    if (step == nextStep)
        return;
    nextStep = step;
    if (step != NextStep::None)
        platform::logLine("Next step offered: " + platform::toUtf8(step == NextStep::Repair ? repairStepButton.label()
                                                                                            : runAgainStepButton.label()));
    invalidate(layout.barsRect, true);
}

void LauncherWindow::perform(const ViewWidget& widget)
{
    switch (widget.action) {
    case WidgetAction::Close:
        requestClose();
        break;
    case WidgetAction::StopUpdate:
        platform::logLine("Close answered: Stop");
        patcher.stopRequested = true;
        stopping = true;
        stoppingSinceMs = platform::monotonicMs();
        closeQuestion = false;
        overlayVisible = aboutMode = messageMode = false;
        invalidate(layout.clientRect, true);
        break;
    case WidgetAction::KeepUpdating:
        platform::logLine("Close answered: Keep updating");
        closeQuestion = false;
        overlayVisible = aboutMode || messageMode;
        invalidate(layout.clientRect, true);
        break;
    case WidgetAction::ToggleMenu:
        menuOpen = !menuOpen;
        invalidate(layout.contentRect, true);
        break;
    case WidgetAction::Minimize:
        window->minimize();
        updateWindow();
        break;
    case WidgetAction::Play:
        if (startGame(patcher.environment().programDirectory, gameExecutable, gameArguments))
            running = false;
        break;
    case WidgetAction::Repair:
        startPatcher(true);
        menuOpen = false;
        invalidate(layout.contentRect, true);
        break;
    case WidgetAction::About:
        menuOpen = false;
        overlayVisible = true;
        aboutMode = true;
        aboutScroll = 0;
        thumbDragging = false;
        aboutLineCount = 100;
        invalidate(layout.clientRect, true);
        break;
    case WidgetAction::OpenNews:
        openNewsLink(static_cast<const NewsPanel&>(*widget.button).linkTarget());
        break;
    case WidgetAction::CloseAbout:
        aboutMode = false;
        if (!messageMode)
            overlayVisible = false;
        invalidate(layout.clientRect, true);
        break;
    case WidgetAction::CopyList: {
        const std::wstring list = patcher.reportList.get();
        if (window->copyToClipboard(platform::toUtf8(list))) {
            platform::logLine("Report list copied to the clipboard: " +
                              std::to_string(std::count(list.begin(), list.end(), L'\n')) + " file(s)");
            copyListButton.setLabel(listCopiedLabel, *this);
        }
        break;
    }
    case WidgetAction::RunAgain:
        startPatcher(false);
        invalidate(layout.contentRect, true);
        break;
    case WidgetAction::ContinueAnyway:
        platform::logLine("Report answered: Continue anyways");
        patcher.reportContinue = true;
        patcher.reportPending = false;
        messageMode = false;
        if (!aboutMode)
            overlayVisible = false;
        invalidate(layout.clientRect, true);
        break;
    case WidgetAction::TryAgain:
        platform::logLine("Report answered: Try again");
        patcher.reportContinue = false;
        patcher.reportPending = false;
        messageMode = false;
        if (!aboutMode)
            overlayVisible = false;
        invalidate(layout.clientRect, true);
        // The run stops at once on the answer it has just read.
        startPatcher(true);
        break;
    case WidgetAction::TryAgainElevated: {
        platform::logLine("Report answered: Try again (launch in administrator mode)");
        // The launcher path is moduleFilePath() in the product.
        if (platform::startElevated(patcher.environment().launcherPath, {"-ignoreinstances"},
                                    elevationProgram))
            running = false;
        break;
    }
    }
}

void LauncherWindow::tick()
{
    tickViews();
    showActivityInTitle();
}

void LauncherWindow::tickViews()
{
    // 0. After Stop: the window closes once the run has ended. A report the
    // run raised meanwhile has nobody to answer it but the stop.
    if (stopping) {
        if (patcher.reportPending) {
            patcher.reportContinue = false;
            patcher.reportPending = false;
        }
        const bool ended = runHasEnded(patcher.state);
        if (ended || platform::monotonicMs() - stoppingSinceMs > stopWaitLimitMs) {
            platform::logLine(ended ? "Update stopped: the window closes"
                                    : "The update did not stop in time: the window closes");
            window->hide();
            running = false;
            return;
        }
    }

    // 1. Pointer outside the window: nothing may stay hovered or pressed.
    platform::GlobalPointer pointer = platform::globalPointer();
    platform::Point origin = window->screenPosition();
    std::int32_t px = pointer.x - origin.x;
    std::int32_t py = pointer.y - origin.y;
    const platform::Rect& client = layout.clientRect;
    if (px < client.left || px >= client.right || py < client.top || py >= client.bottom) {
        for (const ViewWidget& widget : widgetsOf(currentView()))
            widget.button->onPointerLeft(*this);
        if (currentView() == View::About && thumbDragging) {
            if (pointer.leftButtonDown)
                scrollAboutTo(py);
            else
                thumbDragging = false;
        }
    }

    // 2. An open overlay takes every click, one a tick; nothing else moves
    // meanwhile.
    if (overlayVisible) {
        for (const ViewWidget& widget : widgetsOf(currentView())) {
            if (widget.button->takeClick()) {
                perform(widget);
                break;
            }
        }
        followFocus();
        return;
    }

    // 3. The patcher waits for an answer to its report (after Stop, step 0's).
    if (patcher.reportPending && !stopping) {
        platform::logLine("Report shown: " + platform::toUtf8(patcher.reportText.get()));
        copyListButton.setLabel(copyListLabel, *this);
        overlayVisible = true;
        messageMode = true;
        aboutScroll = 0;
        invalidate(layout.clientRect, true);
        followFocus();
        return;
    }

    // 4. News. A text that fills no panel is read again only once it changes,
    // or every tick would repaint the window.
    if (newsCount == 0 && patcher.newsText.generation() != loadedNewsGeneration && !patcher.newsText.empty()) {
        loadNews();
        std::string headlines;
        for (std::int32_t i = 0; i < newsCount; ++i)
            headlines += (i ? " | " : "") + platform::toUtf8(newsPanels[static_cast<std::size_t>(i)].largeText());
        if (newsCount > 0)
            platform::logLine("News shown: " + headlines);
    }

    // 5. End of a run, whatever its result.
    if (playButton.disabled() && runHasEnded(patcher.state)) {
        platform::logLine("Run ended: Play and Repair enabled");
        playButton.setDisabled(false, *this);
        window->flashUntilFocused();
        repairButton.setDisabled(false, *this);
        repairButton.setLabel(repairItemLabel, *this);
        showNextStep(nextStepAfter(patcher.state));
    }

    // 6. The clicks of the main view's widgets, all in the same tick.
    for (const ViewWidget& widget : widgetsOf(View::Main))
        if (widget.button->takeClick())
            perform(widget);
    followFocus();

    showStatusAndProgress();
}

void LauncherWindow::showStatusAndProgress()
{
    // 7. Status line or progress bars.
    std::wstring message = patcher.statusMessage.get();
    if (!message.empty()) {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        if (message != statusMessageSeen) {
            statusMessageSeen = message;
            statusSeenSinceMs = now;
        }
        // Steps without a byte count (the server slow to answer, a long list
        // download) show that they go on.
        const PatcherState state = patcher.state;
        if (state == PatcherState::ReadingInstalledVersion || state == PatcherState::CheckingForUpdates ||
            state == PatcherState::DownloadingPatchInfo)
            message = statusWithElapsedTime(message, now - statusSeenSinceMs);
        if (statusText == message)
            return;
        fileProgressBar.setVisible(false, *this);
        totalProgressBar.setVisible(false, *this);
        statusText = std::move(message);
        invalidate(layout.barsRect, true);
        return;
    }

    if (!statusText.empty())
        invalidate(layout.barsRect, true);
    statusText.clear();

    PatcherState state = patcher.state;
    fileProgressBar.setVisible(true, *this);
    if (state == PatcherState::UpdatingLauncher) {
        totalProgressBar.setVisible(false, *this);
        fileProgressBar.setRect(layout.totalBar, *this);
        infoBoxVisible = true;
        infoText = patcher.launcherUpdateText.get();
    } else {
        totalProgressBar.setVisible(true, *this);
        fileProgressBar.setRect(layout.fileBar, *this);
        infoBoxVisible = false;
        infoText.clear();
    }

    const std::int64_t fileProgress = patcher.fileProgress;
    const std::int64_t fileProgressMax = patcher.fileProgressMax;
    const std::int32_t retrySeconds = patcher.fileRetrySeconds;
    if (fileProgressBar.value() != fileProgress || fileProgressBar.maximum() != fileProgressMax ||
        retrySeconds != shownRetrySeconds) {
        shownRetrySeconds = retrySeconds;
        // The check and the update work on several files at once, so their
        // speed is that of the phase's byte count, not of the one file the
        // bar follows. The launcher's download is alone in its phase.
        const std::int64_t measured = state == PatcherState::UpdatingLauncher ? fileProgress : patcher.bytesDone.load();
        std::int64_t now = platform::monotonicMs();
        std::int64_t elapsedMs = now - speedSampleTimeMs;
        if (elapsedMs > speedSampleIntervalMs) {
            // The first sample of a run (startPatcher set the time to 0)
            // has no earlier moment to measure from: its speed is 0.
            const bool first = speedSampleTimeMs == 0;
            speedSampleTimeMs = now;
            if (measured > speedSampleProgress) {
                currentSpeed = first ? 0.0
                                     : static_cast<double>(measured - speedSampleProgress) /
                                           (static_cast<double>(elapsedMs) / 1000.0) / bytesPerMB;
                speedHistory.push_back(currentSpeed);
                if (speedHistory.size() > speedHistoryLength)
                    speedHistory.erase(speedHistory.begin());
            }
            speedSampleProgress = measured;
        }
        fileProgressBar.setLabel(fileBarLabel(state, patcher.currentFile.get(), currentSpeed, retrySeconds), *this);
        fileProgressBar.setProgress(fileProgress, fileProgressMax, *this);
    }

    const std::int64_t bytesDone = patcher.bytesDone;
    const std::int64_t bytesTotal = patcher.bytesTotal;
    // Repainted only when its label or value changed.
    totalProgressBar.setLabel({totalBarLabel(patcher.filesDone, patcher.filesTotal, bytesDone, bytesTotal, speedHistory)},
                              *this);
    totalProgressBar.setProgress(bytesDone, bytesTotal, *this);
}

void LauncherWindow::showActivityInTitle()
{
    const PatcherState state = patcher.state;
    // The report and the close question both wait for the player.
    const bool asking = overlayVisible && (messageMode || closeQuestion);
    const ProgressBar& bar = state == PatcherState::UpdatingLauncher ? fileProgressBar : totalProgressBar;
    const std::wstring caption = windowCaption(title, state, asking, bar.percent());
    if (caption == shownCaption)
        return;
    shownCaption = caption;
    window->setTitle(platform::toUtf8(caption));
}

} // namespace orvendal
