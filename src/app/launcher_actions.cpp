// What a click on each widget does: one short function an action, found
// through one table.

#include "app/launcher.h"

#include "app/news_links.h"
#include "app/speed_limit.h"
#include "patcher/chosen_branch.h"
#include "patcher/speed_limit_file.h"
#include "platform/elevation.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "settings/paths.h"
#include "settings/translation.h"

#include <algorithm>

namespace orvendal {
namespace {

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
        platform::showMessageBox(
            std::string(translate("Error!")),
            fillIn(translate("The game was not found:\n%s\n\nUse Repair in the settings menu to install it again."),
                   {shown}),
            platform::MessageBoxIcon::Error);
    else
        platform::showMessageBox(std::string(translate("Error!")),
                                 fillIn(translate("The game could not be started:\n%s"), {shown}),
                                 platform::MessageBoxIcon::Error);
    return false;
}

} // namespace

void Launcher::perform(WidgetId widget)
{
    using Action = void (Launcher::*)();
    struct Entry {
        WidgetId widget;
        Action action;
    };
    static constexpr Entry actions[] = {
        {WidgetId::Close, &Launcher::requestClose},
        {WidgetId::Menu, &Launcher::toggleMenu},
        {WidgetId::Minimize, &Launcher::minimize},
        {WidgetId::Play, &Launcher::play},
        {WidgetId::Repair, &Launcher::repair},
        {WidgetId::RepairStep, &Launcher::repair},
        {WidgetId::RunAgainStep, &Launcher::runAgain},
        {WidgetId::About, &Launcher::openAbout},
        {WidgetId::Continue, &Launcher::closeAbout},
        {WidgetId::News1, &Launcher::openNews<0>},
        {WidgetId::News2, &Launcher::openNews<1>},
        {WidgetId::News3, &Launcher::openNews<2>},
        {WidgetId::CopyList, &Launcher::copyList},
        {WidgetId::ContinueAnyway, &Launcher::continueAnyway},
        {WidgetId::TryAgain, &Launcher::tryAgain},
        {WidgetId::TryAgainElevated, &Launcher::tryAgainElevated},
        {WidgetId::Stop, &Launcher::stopUpdate},
        {WidgetId::KeepUpdating, &Launcher::keepUpdating},
        {WidgetId::PauseResume, &Launcher::togglePause},
        {WidgetId::SpeedLimit, &Launcher::changeSpeedLimit},
        {WidgetId::Branch1, &Launcher::askBranch<0>},
        {WidgetId::Branch2, &Launcher::askBranch<1>},
        {WidgetId::Branch3, &Launcher::askBranch<2>},
        {WidgetId::Branch4, &Launcher::askBranch<3>},
        {WidgetId::Branch5, &Launcher::askBranch<4>},
        {WidgetId::Branch6, &Launcher::askBranch<5>},
        {WidgetId::SwitchBranch, &Launcher::switchBranch},
        {WidgetId::KeepBranch, &Launcher::keepBranch},
    };
    for (const Entry& entry : actions)
        if (entry.widget == widget) {
            (this->*entry.action)();
            return;
        }
}

void Launcher::togglePause()
{
    // Only while files are checked or updated; the menu stays open for
    // the way back.
    if (!updateRuns())
        return;
    const bool paused = !patcher_.pace.paused();
    patcher_.pace.setPaused(paused);
    // The pause's time counts from the click, not from the next tick.
    if (paused)
        speed_.pause(clock_());
    platform::logLine(paused ? "Update paused" : "Update resumed");
    window_.showPauseItem(true, paused);
}

void Launcher::changeSpeedLimit()
{
    // Applies to the transfers under way at once, and to later starts.
    const std::int64_t limit = nextSpeedLimit(patcher_.pace.limit());
    patcher_.pace.setLimit(limit);
    writeSpeedLimit(patcher_.environment().programDirectory, limit);
    const std::wstring label = speedLimitItemLabel(limit);
    platform::logLine(platform::toUtf8(label));
    window_.showSpeedLimitItem(label);
}

template <std::size_t item>
void Launcher::askBranch()
{
    // The branch in use is no switch; a run under way would install one
    // channel's files over another's.
    if (item >= branches_.size() || window_.branchInUse() == item || !runHasEnded(patcher_.state) || stopping_)
        return;
    platform::logLine("Branch asked: " + platform::toUtf8(branches_[item].title));
    window_.askToSwitchBranch(item);
}

void Launcher::switchBranch()
{
    const std::optional<std::size_t> item = window_.branchAsked();
    window_.closeBranchQuestion();
    if (!item || *item >= branches_.size() || !runHasEnded(patcher_.state) || stopping_)
        return;
    const Branch& branch = branches_[*item];
    platform::logLine("Branch question answered: Yes, " +
                      (branch.channel.empty() ? std::string("the default layout") : "channel " + branch.channel));
    // Without the choice kept, the run would read the old branch again.
    if (!chooseBranch(patcher_.environment().programDirectory, branch.channel)) {
        platform::showMessageBox("Error!",
                                 "The branch could not be saved in the program directory:\n" +
                                     platform::nativePath(patcher_.environment().programDirectory),
                                 platform::MessageBoxIcon::Error);
        return;
    }
    startPatcher(false);
}

void Launcher::keepBranch()
{
    platform::logLine("Branch question answered: No");
    window_.closeBranchQuestion();
}

void Launcher::toggleMenu()
{
    window_.toggleMenu();
}

void Launcher::minimize()
{
    window_.minimize();
}

void Launcher::play()
{
    // Install: the settings hold 0 or nothing, so an ordinary run checks
    // every listed file and installs what is missing.
    if (window_.installShown()) {
        platform::logLine("Install pressed: a run installs the game");
        startPatcher(false);
        return;
    }
    if (startGame(patcher_.environment().programDirectory, gameExecutable_, gameArguments_))
        window_.endMainLoop();
}

void Launcher::repair()
{
    startPatcher(true);
    window_.closeMenu();
}

void Launcher::runAgain()
{
    startPatcher(false);
}

void Launcher::openAbout()
{
    window_.openAbout();
}

void Launcher::closeAbout()
{
    window_.closeAbout();
}

template <std::size_t panel>
void Launcher::openNews()
{
    newsLinks_.open(window_.newsPanel(panel).linkTarget());
}

void Launcher::copyList()
{
    const std::wstring list = patcher_.reportList.get();
    if (!window_.copyToClipboard(list))
        return;
    platform::logLine("Report list copied to the clipboard: " +
                      std::to_string(std::count(list.begin(), list.end(), L'\n')) + " file(s)");
    window_.showListCopied();
}

void Launcher::answerReport(bool goOn)
{
    patcher_.reportContinue = goOn;
    patcher_.reportPending = false;
    window_.closeReport();
}

void Launcher::continueAnyway()
{
    platform::logLine("Report answered: Continue anyways");
    answerReport(true);
}

void Launcher::tryAgain()
{
    platform::logLine("Report answered: Try again");
    answerReport(false);
    // The run stops at once on the answer it has just read.
    startPatcher(true);
}

void Launcher::tryAgainElevated()
{
    platform::logLine("Report answered: Try again (launch in administrator mode)");
    // The launcher path is moduleFilePath() in the product. Refused, the
    // report stays and its other answers still work.
    if (platform::startElevated(patcher_.environment().launcherPath, {"-ignoreinstances"}, elevationProgram_))
        window_.endMainLoop();
}

void Launcher::stopUpdate()
{
    platform::logLine("Close answered: Stop");
    patcher_.stopRequested = true;
    stopping_ = true;
    stoppingSinceMs_ = clock_();
    window_.closeOverlays();
}

void Launcher::keepUpdating()
{
    platform::logLine("Close answered: Keep updating");
    window_.closeCloseQuestion();
}

} // namespace orvendal
