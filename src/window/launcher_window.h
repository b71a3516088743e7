#pragma once
// The launcher's window as a view: the borderless window, its widgets,
// painting, pointer and keyboard input, and the screens over the main view
// (the settings menu, About, the failed-files report, the close question,
// the branch question).
//
// It knows no Patcher. The application (src/app) reads the Patcher's state
// and the clicks the window collected, and tells the window what to show
// through the functions below; input only changes the widgets and the views
// and invalidates, and paint draws from that state alone.
//
// Created once on the window thread and kept until the process ends. Every
// member runs on the window thread.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/translation.h"
#include "platform/gui/fonts.h"
#include "platform/gui/geometry.h"
#include "platform/gui/invalidator.h"
#include "platform/gui/native_window.h"
#include "platform/gui/video.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/view_stack.h"
#include "window/widgets.h"

namespace orvendal {

struct LauncherWindowOptions {
    // Screen size and refresh rate to lay out for; the primary display's when empty.
    std::optional<platform::DisplayMetrics> display;
    // Whether the process counts as elevated; platform::isElevated() when empty.
    std::optional<bool> elevated;
    // Show the window when it is created (tests keep it hidden).
    bool show = true;
    // The text About shows, lines ending in line feeds; the build's when empty.
    std::wstring aboutText;
};

// Every widget of the window, by what it is.
enum class WidgetId {
    Close,
    Menu,
    Minimize,
    Play,
    Repair, // the settings menu's items, from here to Branch6 in their order
    About,
    PauseResume, // pauses or resumes the update under way
    SpeedLimit,  // moves to the next download speed limit
    Branch1,     // the branches the channel offers, in their order (maxBranchItems)
    Branch2,
    Branch3,
    Branch4,
    Branch5,
    Branch6,
    Continue, // About's arrow
    ContinueAnyway, // the report's answers
    TryAgain,
    TryAgainElevated,
    CopyList,
    Stop, // the close question's answers
    KeepUpdating,
    KeepBranch, // the branch question's answers: No, Yes
    SwitchBranch,
    RepairStep, // the next step after a failed run
    RunAgainStep,
    News1,
    News2,
    News3,
};

// What the status row offers after a run that failed.
enum class NextStep { None, Repair, RunAgain };

// Which rows the progress bars take: both, or (while the launcher updates
// itself) the lower one for the launcher's download, with a caption above.
enum class ProgressRows { Both, LauncherOnly };

class LauncherWindow final : public platform::Invalidator {
public:
    // Builds everything, opens the window and paints it once; running() is
    // then true. Starts the video system. Throws std::logic_error("No font!")
    // or ("No bold font!") when a typeface is missing, std::runtime_error
    // naming the video system's failure when the window cannot be opened.
    explicit LauncherWindow(LauncherWindowOptions options);
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // The Repair item's label, and its label from the start of a repair
    // run until the run ends.
    static constexpr const wchar_t* repairItemLabel = L"Repair installation";
    static constexpr const wchar_t* repairingLabel = L"Repairing...";
    // The pause item's labels: while the update goes, and while it is paused.
    static constexpr const wchar_t* pauseItemLabel = L"Pause update";
    static constexpr const wchar_t* resumeItemLabel = L"Resume update";
    static constexpr const wchar_t* copyListLabel = L"Copy the list";
    static constexpr const wchar_t* listCopiedLabel = L"Copied: every file and its error";
    static constexpr const wchar_t* closeQuestionText =
        L"Stop the update? It will continue where it stopped the next time you start the launcher.";
    static constexpr const wchar_t* keepBranchLabel = L"No";
    static constexpr const wchar_t* switchBranchLabel = L"Yes";
    // The question a choice of another branch asks, `title` its title as
    // published: "Switch to Public test? The game will be updated to that
    // branch." The one place that makes it.
    static std::wstring branchQuestion(std::wstring_view title);
    static constexpr std::int32_t aboutVisibleLines = 29;
    static constexpr std::int32_t aboutVisibleTail = 17;

    // --- Living and ending. ---
    // True once the window exists; false after endMainLoop, closeNow or the
    // window's destruction by the system.
    bool running() const { return running_; }
    // Ends the main loop; the window stays as it is until the process ends.
    void endMainLoop() { running_ = false; }
    // The window goes at once and the main loop ends.
    void closeNow();
    // Called for a close the player asks for (the desktop's close, Alt+F4)
    // instead of closeNow.
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // --- Events and drawing. ---
    // The next event, waiting at most `timeoutMs` (negative: until one comes);
    // nullopt when none came.
    std::optional<platform::WindowEvent> waitEvent(std::int32_t timeoutMs) { return window_->waitEvent(timeoutMs); }
    // Routes one event by the view that takes input: pointer events to its
    // widgets, the wheel to About, keys to the focus (a key pressed while a
    // click waits for the tick waits too, see serveHeldKeys), Expose repaints,
    // CloseRequest goes to the close handler, Destroyed ends the main loop.
    void windowProc(const platform::WindowEvent& event);
    // Draws every layer into the back buffer (no copy to the screen).
    void paint();
    // When rectangles are invalid: paint and copy them to the screen. True
    // when it painted.
    bool updateWindow();
    // The back buffer as paint left it.
    const platform::Bitmap& frame() const { return canvas_->backBuffer; }
    // Marks `rect` of the window for repaint.
    void invalidate(const platform::Rect& rect, bool erase) override;

    // --- For the tick. ---
    // When the pointer has left the window: nothing of the input view stays
    // hovered or pressed, and an About thumb drag follows the pointer while
    // the left button is held (and ends when it is not).
    void followPointerOutside();
    // The first click waiting in the view that takes input, taken. An overlay
    // answers one click a tick.
    std::optional<WidgetId> takeClick();
    // Every click waiting in the main view, in focus order, taken.
    std::vector<WidgetId> takeClicks();
    // Hands the keys held back behind a click to the view now shown, in the
    // order they came, until one of them clicks again.
    void serveHeldKeys();
    // Nothing moves without an event: no widget of the input view is hovered
    // or pressed, no thumb is dragged, no click or key waits.
    bool atRest() const;

    // --- What the application shows. ---
    // The window's caption (task bar, window switcher).
    void setCaption(const std::wstring& caption);
    // A run starts: Play and the Repair item are disabled (the item reads
    // "Repairing..." for a repair run) and no next step is offered.
    void showRunStarted(bool repair);
    // A run ended, whatever its result: Play and Repair are enabled, the
    // window asks for attention, and `next` is offered below the status.
    void showRunEnded(NextStep next);
    // The menu's pause item: "Pause update", or "Resume update" while
    // `paused`; enabled only while `available` (an update runs).
    void showPauseItem(bool available, bool paused);
    // The menu's speed limit item says which limit holds.
    void showSpeedLimitItem(std::wstring label);
    // Play says Install (true) while the game is not installed, Play
    // otherwise; the same button, enabled and disabled as Play is.
    void showInstall(bool install);
    // The menu's branch items: one per title (the first maxBranchItems), in
    // order, the one at `inUse` marked; enabled only while `available` (no
    // run goes). No titles: no items, the menu as without branches. A
    // question asked about an item that goes closes.
    void showBranches(const std::vector<std::wstring>& titles, std::optional<std::size_t> inUse, bool available);
    // The status box over both progress rows (the bars hidden); an empty
    // text shows no box. The launcher update's caption is left as it is.
    void showStatus(std::wstring text);
    // The progress bars in `rows`, no status box; `caption` above the
    // launcher's bar (LauncherOnly).
    void showProgress(ProgressRows rows, std::wstring caption);
    void setFileBar(BarLabel label, std::int64_t value, std::int64_t maximum);
    void setTotalBar(std::wstring label, std::int64_t value, std::int64_t maximum);
    // Fills the news panels from a news text: groups of four lines (blank
    // lines skipped), up to three. Returns how many were filled.
    std::int32_t showNews(std::wstring_view text);
    void toggleMenu();
    void closeMenu();
    void openAbout();
    void closeAbout();
    // The failed-files report with its answers, over the main view (and the
    // menu, when open).
    void showReport(std::wstring text);
    void closeReport();
    // The report's list went to the clipboard: its button says so.
    void showListCopied();
    // "Stop the update?" over everything else; the menu closes.
    void askToClose();
    void closeCloseQuestion();
    // branchQuestion for the branch item at `item` over everything else; the
    // menu closes. Nothing happens for an item not shown.
    void askToSwitchBranch(std::size_t item);
    void closeBranchQuestion();
    // Back to the main view alone.
    void closeOverlays();
    void minimize();
    // Puts `text` on the system's clipboard; false when refused.
    bool copyToClipboard(const std::wstring& text);

    // --- What it shows (for the application and the tests). ---
    const Layout& layout() const { return layout_; }
    const WindowPlacement& placement() const { return placement_; }
    const std::wstring& title() const { return title_; }
    bool elevated() const { return elevated_; }
    const ViewStack& views() const { return views_; }
    View inputView() const { return views_.inputView(); }
    bool menuOpen() const { return views_.shows(View::Menu); }
    const std::wstring& statusText() const { return statusText_; }
    // The status text as the last paint drew it: its lines, "…" where it
    // was cut.
    const std::wstring& shownStatus() const { return fittedStatus_; }
    bool installShown() const { return installShown_; }
    bool infoBoxVisible() const { return infoBoxVisible_; }
    const std::wstring& infoText() const { return infoText_; }
    const std::wstring& reportText() const { return reportText_; }
    const std::wstring& caption() const { return caption_; }
    const ProgressBar& fileBar() const { return fileProgressBar; }
    const ProgressBar& totalBar() const { return totalProgressBar; }
    const ImageButton& widget(WidgetId id) const;
    const NewsPanel& newsPanel(std::size_t index) const { return newsPanels.at(index); }
    std::int32_t newsCount() const { return newsCount_; }
    NextStep nextStep() const { return nextStep_; }
    // The branch items shown, the one marked, and the item the branch
    // question is about (nullopt while it is not asked).
    std::size_t branchCount() const { return branchCount_; }
    std::optional<std::size_t> branchInUse() const { return branchInUse_; }
    std::optional<std::size_t> branchAsked() const { return branchAsked_; }
    const std::wstring& branchQuestionText() const { return branchQuestion_; }
    // The widgets of `view` that take input now, in focus order (top to
    // bottom, left to right); the main view's has the menu's items while it
    // is open. Input, the keyboard focus, the tick and paint all go by it.
    std::vector<WidgetId> widgetsOf(View view) const;
    // The focused widget when it is an enabled widget of the input view.
    std::optional<WidgetId> focusedWidget() const;
    // Where paint draws the focus ring; nullopt when no widget has the focus.
    std::optional<platform::RectF> focusRing();
    std::int32_t aboutScroll() const { return aboutScroll_; }
    std::int32_t aboutLineCount() const { return aboutLineCount_; }
    // Largest aboutScroll: aboutLineCount - 17, or 0 for a text of 17 lines
    // or fewer (nothing to scroll).
    std::int32_t aboutScrollLimit() const;
    // The About thumb as drawn: (x, y, width, height).
    platform::RectF aboutThumbRect() const;
    bool thumbDragging() const { return thumbDragging_; }
    std::int32_t thumbGrabOffset() const { return thumbGrabOffset_; }
    // True where a press starts a move of the window: in the title strip, left
    // of the minimise button (of the whole width while an overlay is shown).
    bool isCaptionDragPoint(std::int32_t x, std::int32_t y) const;
    // The cursor the pointer should show now.
    const platform::SystemCursor& currentCursor() const;
    const Canvas& canvas() const { return *canvas_; }
    // Where the window's top-left corner is on the screen.
    platform::Point screenPosition() const { return window_->screenPosition(); }

private:
    struct KeyPress {
        platform::Key key;
        bool shift;
        bool repeat;
    };

    void loadWidgets(const std::function<platform::CachedImage(Picture)>& picture);
    void layOut();
    ImageButton& button(WidgetId id);
    std::vector<ImageButton*> buttonsOf(View view);

    void onPointerMove(std::int32_t x, std::int32_t y);
    void onPointerDown(std::int32_t x, std::int32_t y);
    void onPointerUp(std::int32_t x, std::int32_t y);
    void onWheel(std::int32_t delta);
    void onKey(const KeyPress& key);
    void onCloseRequest();
    bool clickWaits() const;
    bool pointInMenu(float px, float py) const;
    // The open menu's outline, as long as its branch items need.
    std::array<platform::PointF, 7> menuPolygon() const;

    void openView(View view);
    void closeView(View view);
    void setFocus(std::optional<WidgetId> widget);
    void moveFocus(bool backwards);
    void moveFocusInMenu(bool down);
    // Keeps the focus in the input view after a change: a focus that left
    // with its view (or whose widget is disabled now) moves on, in the main
    // view to the step the player most likely takes next (the next step
    // offered, else Play, else the gear), elsewhere to the view's first
    // widget. Without a focus nothing changes.
    void followFocus();
    void setNextStep(NextStep step);

    void scrollAboutTo(std::int32_t y);
    void scrollAboutBy(std::int32_t lines);
    void clampAboutScroll();
    void invalidateAboutArea();
    std::int32_t countAboutLines();

    void paintMenu(platform::Graphics& g);
    void paintWidgets(platform::Graphics& g, View view);
    void paintStatusArea(platform::Graphics& g);
    void paintOverlay(platform::Graphics& g, View view);
    void paintAboutScreen(platform::Graphics& g);

    bool running_ = false;
    std::unique_ptr<platform::NativeWindow> window_;
    std::function<void()> closeHandler_;
    std::wstring title_;
    std::wstring aboutText_;
    std::vector<std::wstring_view> aboutLines_;
    platform::PrivateFontCollection regularFonts_;
    platform::PrivateFontCollection boldFonts_;
    WindowPlacement placement_;
    Layout layout_;
    bool elevated_ = false;

    ImageButton closeButton;
    ImageButton menuButton;
    ImageButton minimizeButton;
    ImageButton playButton;
    // Play's two sets of pictures: PLAY, or INSTALL while showInstall holds.
    ButtonImages playImages_;
    ButtonImages installImages_;
    bool installShown_ = false;
    ImageButton repairButton;
    ImageButton aboutButton;
    ImageButton pauseButton;
    ImageButton speedLimitButton;
    ImageButton continueButton;
    ImageButton continueAnywayButton;
    ImageButton retryButton;
    ImageButton retryElevatedButton;
    ImageButton copyListButton;
    ImageButton stopButton;
    ImageButton keepUpdatingButton;
    ImageButton keepBranchButton;
    ImageButton switchBranchButton;
    std::array<MenuChoice, maxBranchItems> branchButtons;
    ImageButton repairStepButton;
    ImageButton runAgainStepButton;
    ProgressBar fileProgressBar;
    ProgressBar totalProgressBar;
    std::array<NewsPanel, 3> newsPanels;
    std::int32_t newsCount_ = 0;
    NextStep nextStep_ = NextStep::None;
    std::size_t branchCount_ = 0;
    std::optional<std::size_t> branchInUse_;
    std::optional<std::size_t> branchAsked_;
    std::wstring branchQuestion_;

    ViewStack views_;
    std::wstring statusText_{translate(L"Initializing...")};
    bool infoBoxVisible_ = false;
    std::wstring infoText_;
    std::wstring reportText_;
    std::wstring caption_;
    std::int32_t aboutScroll_ = 0;
    std::int32_t aboutLineCount_ = 100;
    bool thumbDragging_ = false;
    std::int32_t thumbGrabOffset_ = 0;
    // The widget the keyboard focus is on (a ring shows it); none until Tab
    // is pressed, and none again after a pointer press.
    std::optional<WidgetId> focus_;
    // Keys that came while a click waited for the tick.
    std::deque<KeyPress> heldKeys_;

    std::optional<Canvas> canvas_;
    // The status text as paint last kept it to its box, the font its lines
    // were measured and are drawn in, and the text it was made from: a
    // cache of paint's, not state of the window's.
    std::wstring fittedStatus_;
    std::optional<platform::Font> fittedStatusFont_;
    std::wstring fittedStatusFor_;
    float fittedStatusHeight_ = 0;
};

} // namespace orvendal
