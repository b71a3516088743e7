#pragma once
// The application between the engine and the window: it owns the Patcher,
// its thread and the LauncherWindow, and on every tick reads the Patcher's
// shared state and the clicks the window collected, carries out the clicks'
// actions and tells the window what to show. The window thread's only
// reader of the Patcher and its only writer of the answers to a report.
//
// Created once on the window thread and kept until the process ends; every
// member runs on the window thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/news_links.h"
#include "app/speed_meter.h"
#include "patcher/branches.h"
#include "patcher/patcher.h"
#include "platform/clock.h"
#include "settings/build_settings.h"
#include "window/launcher_window.h"

namespace orvendal {

struct LauncherOptions {
    // For the Patcher; the product passes PatcherEnvironment::forThisProcess().
    PatcherEnvironment patcherEnvironment;
    LauncherWindowOptions window;
    // The program that asks for administrator rights for "Try again (launch
    // in administrator mode)"; the system's own when empty.
    std::string elevationProgram;
    // What Play starts: a path relative to the program directory and its
    // arguments. The build's game unless a test sets another.
    std::wstring gameExecutable{gameExecutablePath};
    std::vector<std::wstring> gameArguments{orvendal::gameArguments.begin(), orvendal::gameArguments.end()};
    // Milliseconds of a steady clock (the speed, the time a status stands,
    // the wait after Stop); 0 counts as "never".
    std::function<std::int64_t()> clock = platform::monotonicMs;
};

class Launcher {
public:
    // Initialises the transfer layer, creates the Patcher (not started) with
    // the speed limit the player chose before (its file in the program
    // directory) and opens the window. Throws what LauncherWindow's
    // constructor throws.
    explicit Launcher(LauncherOptions options);
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // After Stop the window waits for the run to end; transfers end within
    // about a second. Past this limit (a run held by a message box, say) it
    // closes anyway, as a close did before it asked.
    static constexpr std::int64_t stopWaitLimitMs = 15000;

    // One pass of the periodic tick: the Patcher's state into the window and
    // the window's clicks into actions. Called by the main loop only.
    void tick();
    // Starts a patcher run, waiting for the previous one first. Throws
    // std::system_error when the thread cannot be joined or started.
    void startPatcher(bool repair);
    // The tick has nothing to do until an event comes: the last tick saw the
    // run ended and handled its end (or an overlay holds that back until it
    // is answered), no Stop waits, and the window is at rest.
    bool idle() const;
    // The close button, Alt+F4 or the desktop's close: while files are
    // checked or updated (and no report waits for its answer) it asks
    // whether to stop the update; otherwise the window goes at once.
    void requestClose();
    // Waits for the patcher thread of the last run, if any (joins it).
    void joinPatcherThread();

    LauncherWindow& window() { return window_; }
    const LauncherWindow& window() const { return window_; }
    Patcher& patcher() { return patcher_; }
    const SpeedMeter& speed() const { return speed_; }

private:
    // The actions behind the widgets, one each.
    void perform(WidgetId widget);
    void minimize();
    void play();
    void repair();
    void runAgain();
    void toggleMenu();
    void openAbout();
    void closeAbout();
    template <std::size_t panel>
    void openNews();
    void copyList();
    void continueAnyway();
    void tryAgain();
    void tryAgainElevated();
    void stopUpdate();
    void keepUpdating();
    void togglePause();
    void changeSpeedLimit();
    template <std::size_t item>
    void askBranch();
    void switchBranch();
    void keepBranch();

    // Steps of the tick, in their order.
    bool finishStopping();
    void serveOverlay();
    bool showPendingReport();
    void showNews();
    void noticeRunEnd();
    void showPauseItem();
    void showBranches();
    void showStatusAndProgress();
    void measureSpeed(PatcherState state);
    void showFileProgress(PatcherState state);
    void showActivityInTitle();

    // Files are checked or updated and no Stop was answered: what a pause
    // can hold.
    bool updateRuns() const;

    // One of the report's answers: go on (true) or stop.
    void answerReport(bool goOn);

    PatcherEnvironment afterTransfersInitialised(PatcherEnvironment environment);

    std::function<std::int64_t()> clock_;
    Patcher patcher_;
    LauncherWindow window_;
    std::thread patcherThread_;
    std::string elevationProgram_;
    std::wstring gameExecutable_;
    std::vector<std::wstring> gameArguments_;

    SpeedMeter speed_;
    // The phase the meter measures; another one starts it again.
    PatcherState measuredState_ = PatcherState::Idle;
    // The generation of the patcher's news text last shown: a text that
    // fills no panel is not read again until it changes.
    std::uint64_t shownNewsGeneration_ = 0;
    // The branches the last run published (the menu's items, in order) and
    // the generations of the texts they were made from.
    std::vector<Branch> branches_;
    std::vector<std::wstring> branchTitles_;
    std::optional<std::size_t> branchInUse_; // of branches_: the channel the run reads
    std::uint64_t shownBranchesGeneration_ = 0;
    std::uint64_t shownChannelGeneration_ = 0;
    // The patcher's status message as the tick last read it, and since when:
    // the time a status stands is shown beside it.
    std::wstring statusMessageSeen_;
    std::int64_t statusSeenSinceMs_ = 0;
    // Stop was answered: the window closes once the run has ended, and the
    // tick answers any report meanwhile with stop. Since when.
    bool stopping_ = false;
    std::int64_t stoppingSinceMs_ = 0;
    // What the last tick left: see idle().
    bool settled_ = false;
    // Last: its opens under way end before the window goes.
    NewsLinkOpener newsLinks_;
};

} // namespace orvendal
