// What the application shows: the run's phase, the status row, news, the
// menu and the screens over the main view. Each function changes the view
// state and the widgets through their setters and invalidates what changed.

#include "settings/translation.h"
#include "window/launcher_window.h"

#include <algorithm>

namespace orvendal {

// Focus is followed after the stack changes, since another view may now take input. Repainting is
// left to the callers.
void LauncherWindow::openView(View view)
{
    views_.open(view);
    followFocus();
}

// A view that is not open is no error: nothing is erased, so onPointerUp can close the menu
// without asking whether it is open.
void LauncherWindow::closeView(View view)
{
    views_.close(view);
    followFocus();
}

void LauncherWindow::setNextStep(NextStep step)
{
    if (step == nextStep_)
        return;
    nextStep_ = step;
    // The step takes the foot of the status box, so a change alters the box's height and
    // paintStatusArea fits the text anew.
    invalidate(layout_.barsRect, true);
}

void LauncherWindow::showRunStarted(bool repair)
{
    repairButton.setDisabled(true, *this);
    repairButton.setLabel(std::wstring(translate(repair ? repairingLabel : repairItemLabel)), *this);
    playButton.setDisabled(true, *this);
    setNextStep(NextStep::None);
    // Comes last: by now Repair and Play are disabled and widgetsOf no longer lists a step button,
    // so the focus is judged on the final state.
    followFocus();
}

void LauncherWindow::showRunEnded(NextStep next)
{
    playButton.setDisabled(false, *this);
    window_->flashUntilFocused();
    repairButton.setDisabled(false, *this);
    repairButton.setLabel(std::wstring(translate(repairItemLabel)), *this);
    setNextStep(next);
    followFocus();
}

void LauncherWindow::showPauseItem(bool available, bool paused)
{
    // Availability and wording are independent: a disabled item still gets its label.
    pauseButton.setDisabled(!available, *this);
    pauseButton.setLabel(std::wstring(translate(paused ? resumeItemLabel : pauseItemLabel)), *this);
}

void LauncherWindow::showSpeedLimitItem(std::wstring label)
{
    speedLimitButton.setLabel(std::move(label), *this);
}

void LauncherWindow::showInstall(bool install)
{
    if (install == installShown_)
        return;
    installShown_ = install;
    playButton.setImages(install ? installImages_ : playImages_, *this);
}

std::wstring LauncherWindow::branchQuestion(std::wstring_view title)
{
    return L"Switch to " + std::wstring(title) + L"? The game will be updated to that branch.";
}

void LauncherWindow::showBranches(const std::vector<std::wstring>& titles, std::optional<std::size_t> inUse,
                                  bool available)
{
    // Titles beyond the number of buttons are left out.
    const std::size_t count = std::min(titles.size(), branchButtons.size());
    if (count != branchCount_) {
        // The menu's box grows or shrinks with its items.
        branchCount_ = count;
        if (menuOpen())
            invalidate(layout_.contentRect, true);
    }
    // An index outside the shown items counts as none: with two titles, an inUse of 2 becomes
    // nullopt.
    branchInUse_ = inUse && *inUse < count ? inUse : std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        MenuChoice& item = branchButtons[i];
        item.setLabel(titles[i], *this);
        // An empty branchInUse_ equals no index, so every shown item then loses its mark.
        item.setMarked(branchInUse_ == i, *this);
        item.setDisabled(!available, *this);
    }
    // The question names an item by index. If item 2 was asked about and only two remain, that
    // index is gone and the question closes.
    if (branchAsked_ && *branchAsked_ >= count)
        closeBranchQuestion();
    followFocus();
}

void LauncherWindow::showStatus(std::wstring text)
{
    // The bars are hidden before the comparison, so that a call with unchanged text still hides
    // them.
    fileProgressBar.setVisible(false, *this);
    totalProgressBar.setVisible(false, *this);
    if (text == statusText_)
        return;
    statusText_ = std::move(text);
    invalidate(layout_.barsRect, true);
}

void LauncherWindow::showProgress(ProgressRows rows, std::wstring caption)
{
    if (!statusText_.empty()) {
        invalidate(layout_.barsRect, true);
        // paintStatusArea prefers a status text to the info box, so the caption would stay hidden
        // while one is set.
        statusText_.clear();
    }
    fileProgressBar.setVisible(true, *this);
    const bool launcherOnly = rows == ProgressRows::LauncherOnly;
    totalProgressBar.setVisible(!launcherOnly, *this);
    // The launcher's download takes the lower row, its caption the upper.
    fileProgressBar.setRect(launcherOnly ? layout_.totalBar : layout_.fileBar, *this);
    // With both bars shown the caption has no place. Emptying it also keeps a differing caption
    // from causing a repaint in the check below.
    if (!launcherOnly)
        caption.clear();
    if (launcherOnly != infoBoxVisible_ || caption != infoText_) {
        infoBoxVisible_ = launcherOnly;
        infoText_ = std::move(caption);
        invalidate(layout_.fileBar, false);
    }
}

void LauncherWindow::setFileBar(BarLabel label, std::int64_t value, std::int64_t maximum)
{
    fileProgressBar.setLabel(std::move(label), *this);
    fileProgressBar.setProgress(value, maximum, *this);
}

void LauncherWindow::setTotalBar(std::wstring label, std::int64_t value, std::int64_t maximum)
{
    totalProgressBar.setLabel({std::move(label)}, *this);
    totalProgressBar.setProgress(value, maximum, *this);
}

// Fills one panel from each four lines that carry text and returns the number filled. Only the
// count of four completes an entry, and an incomplete last one is dropped: nine such lines fill
// two panels if there is room, and the ninth is left out.
std::int32_t LauncherWindow::showNews(std::wstring_view text)
{
    std::vector<std::wstring> group;
    std::size_t filled = 0;
    while (!text.empty() && filled < newsPanels.size()) {
        const std::size_t end = text.find(L'\n');
        const std::wstring_view line = text.substr(0, end);
        // Without a further line feed, `line` has taken all the rest, and the empty view ends the
        // loop.
        text = end == std::wstring_view::npos ? std::wstring_view{} : text.substr(end + 1);
        // Blank lines separate entries; a carriage return left from a CR LF
        // line end stays in the lines that carry text.
        if (line.empty() || line == L"\r")
            continue;
        group.emplace_back(line);
        if (group.size() < 4)
            continue;
        NewsPanel& panel = newsPanels[filled++];
        panel.setTexts(std::move(group[0]), std::move(group[1]), std::move(group[2]), std::move(group[3]), *this);
        panel.setDisabled(false, *this);
        // The four strings were moved from; clearing makes the group start again at size zero.
        group.clear();
    }
    // Panels past this count keep their old texts, but widgetsOf no longer lists them. It must be
    // set before followFocus looks at the widgets.
    newsCount_ = static_cast<std::int32_t>(filled);
    invalidate(layout_.contentRect, true);
    // Another channel's news may have fewer entries than the panel that
    // had the focus.
    followFocus();
    return newsCount_;
}

void LauncherWindow::toggleMenu()
{
    if (menuOpen())
        closeView(View::Menu);
    else
        openView(View::Menu);
    invalidate(layout_.contentRect, true);
}

void LauncherWindow::closeMenu()
{
    closeView(View::Menu);
    invalidate(layout_.contentRect, true);
}

void LauncherWindow::openAbout()
{
    // Closed on the stack directly, so that the focus is followed once, after both changes. Left
    // open, the menu would show again when About closes.
    views_.close(View::Menu);
    openView(View::About);
    aboutScroll_ = 0;
    // A drag still marked from earlier would make the next pointer move scroll the text.
    thumbDragging_ = false;
    // Counted by the first paint of About.
    aboutLineCount_ = 100;
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::closeAbout()
{
    closeView(View::About);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::showReport(std::wstring text)
{
    reportText_ = std::move(text);
    // An earlier showListCopied may have left its own label on the button, so each report starts
    // with the copy label.
    copyListButton.setLabel(std::wstring(translate(copyListLabel)), *this);
    openView(View::Report);
    // The report shares its scroll position with About and would otherwise open where that was
    // left.
    aboutScroll_ = 0;
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::closeReport()
{
    closeView(View::Report);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::showListCopied()
{
    copyListButton.setLabel(std::wstring(translate(listCopiedLabel)), *this);
}

void LauncherWindow::askToClose()
{
    views_.close(View::Menu);
    openView(View::CloseQuestion);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::closeCloseQuestion()
{
    closeView(View::CloseQuestion);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::askToSwitchBranch(std::size_t item)
{
    if (item >= branchCount_)
        return;
    // Kept beside the question so that showBranches can close it when the item disappears; an item
    // out of range asks nothing.
    branchAsked_ = item;
    // The wording is built now, from the label the item has at this moment.
    branchQuestion_ = branchQuestion(branchButtons[item].label());
    views_.close(View::Menu);
    openView(View::BranchQuestion);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::closeBranchQuestion()
{
    // Reset together with the view, so that a later showBranches does not act on an answered
    // question.
    branchAsked_.reset();
    closeView(View::BranchQuestion);
    invalidate(layout_.clientRect, true);
}

void LauncherWindow::closeOverlays()
{
    // closeAll may drop the branch question without passing through closeBranchQuestion, so its
    // item is forgotten here.
    branchAsked_.reset();
    views_.closeAll();
    followFocus();
    invalidate(layout_.clientRect, true);
}

} // namespace orvendal
