#pragma once
// The launcher's single top-level object: the borderless window, its widgets,
// painting, pointer input, the overlays (About, the failed-files report, the
// close question), and the Patcher.
//
// Created once on the window thread and kept until the process ends. Every
// member runs on the window thread; the patcher thread touches only
// `patcher`'s own shared fields. tick() and startPatcher() belong to the
// application shell (src/app) and are defined there.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patcher/patcher.h"
#include "settings/build_settings.h"
#include "platform/gui/fonts.h"
#include "platform/gui/geometry.h"
#include "platform/gui/invalidator.h"
#include "platform/gui/native_window.h"
#include "platform/gui/video.h"
#include "window/layout.h"
#include "window/pictures.h"
#include "window/widgets.h"

namespace orvendal {

struct LauncherWindowOptions {
    // For the window's Patcher; the product passes PatcherEnvironment::forThisProcess().
    PatcherEnvironment patcherEnvironment;
    // Screen size and refresh rate to lay out for; the primary display's when empty.
    std::optional<platform::DisplayMetrics> display;
    // Whether the process counts as elevated; platform::isElevated() when empty.
    std::optional<bool> elevated;
    // Show the window when it is created (tests keep it hidden).
    bool show = true;
    // The program that asks for administrator rights for "Try again (launch
    // in administrator mode)"; the system's own when empty.
    std::string elevationProgram;
    // What Play starts: a path relative to the program directory and its
    // arguments. The build's game unless a test sets another.
    std::wstring gameExecutable{gameExecutablePath};
    std::vector<std::wstring> gameArguments{orvendal::gameArguments.begin(), orvendal::gameArguments.end()};
};

// Which screen the window shows; it decides which widgets take input.
enum class View {
    Main,    // no overlay
    About,   // the About overlay
    Message, // the failed-files report
    Closing, // "Stop the update?", asked on a close while files are checked or updated
};

// What a click on a widget asks for; the tick (src/app) carries it out.
enum class WidgetAction {
    Close,
    ToggleMenu,
    Minimize,
    Play,
    Repair,
    About,
    OpenNews, // the panel's own link
    CloseAbout,
    ContinueAnyway,
    TryAgain,
    TryAgainElevated,
    CopyList,      // the report's whole list to the clipboard
    RunAgain,      // a new run after the server could not be reached
    StopUpdate,    // the close question's Stop
    KeepUpdating,  // the close question's Keep updating
};

// What the status row offers after a run that failed.
enum class NextStep { None, Repair, RunAgain };

struct ViewWidget {
    ImageButton* button;
    WidgetAction action;
};

class LauncherWindow final : public platform::Invalidator {
public:
    // Builds everything, opens the window and paints it once; `running` is
    // then true. Starts the video system. Throws std::logic_error("No font!")
    // or ("No bold font!") when a typeface is missing, std::runtime_error
    // naming the video system's failure when the window cannot be opened.
    explicit LauncherWindow(LauncherWindowOptions options);
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // --- Defined by the application shell (src/app). ---
    // One pass of the periodic tick.
    void tick();
    // Starts a patcher run, waiting for the previous one first.
    void startPatcher(bool repair);
    // Carries out what a click on `widget` asks for.
    void perform(const ViewWidget& widget);

    // --- Window procedure and painting. ---
    // Routes one event by the current view: pointer events to the widgets,
    // wheel to the About scroll, Expose repaints, CloseRequest is
    // requestClose(), Destroyed clears `running`. Other events change nothing.
    void windowProc(const platform::WindowEvent& event);
    // The close button, Alt+F4 or the desktop's close: while files are
    // checked or updated (and no report waits for its answer) it asks
    // whether to stop the update; otherwise the window goes at once
    // (clears `running`).
    void requestClose();
    void onPointerMove(std::int32_t x, std::int32_t y);
    void onPointerDown(std::int32_t x, std::int32_t y);
    void onPointerUp(std::int32_t x, std::int32_t y);
    // About view only; positive delta scrolls up by two lines.
    void onWheel(std::int32_t delta);
    // Tab and Shift+Tab move the focus through the view's enabled widgets,
    // Enter and Space click the focused one (Enter clicks Play when nothing
    // has the focus), Escape closes the menu or the About overlay and
    // answers the close question with Keep updating, and the
    // arrows, Page Up/Down, Home and End scroll About.
    void onKey(platform::Key key, bool shift, bool repeat);
    // True where a press starts a move of the window: in the title strip, left
    // of the minimise button (of the whole width while an overlay is shown).
    bool isCaptionDragPoint(std::int32_t x, std::int32_t y) const;
    // The cursor the pointer should show now.
    const platform::SystemCursor& currentCursor() const;

    // Draws every layer into the canvas's back buffer (no copy to the screen).
    void paint();
    // When rectangles are invalid: paint and copy them to the screen. True
    // when it painted.
    bool updateWindow();
    // Marks `rect` of the window for repaint.
    void invalidate(const platform::Rect& rect, bool erase) override;

    // --- Views and their widgets. ---
    View currentView() const;
    // The widgets of `view` that take input now, in focus order (top to
    // bottom, left to right). Input, the keyboard focus, the tick and paint
    // all go by this table.
    std::vector<ViewWidget> widgetsOf(View view);
    // The focused widget when it is an enabled widget of the current view.
    ImageButton* focusedWidget();
    // Keeps the focus in the current view after a view change: a focus that
    // left with its view moves to the new view's first widget (the gear in
    // the main view); without a focus nothing changes.
    void followFocus();

    // Fills the news panels from the patcher's news text (called by the tick)
    // and notes which text it was in loadedNewsGeneration.
    void loadNews();

    // --- About overlay scrolling. ---
    // Scrolls so that the thumb follows a pointer at window y.
    void scrollAboutTo(std::int32_t y);
    // The thumb as drawn: (x, y, width, height).
    platform::RectF aboutThumbRect() const;
    // Largest aboutScroll: aboutLineCount - 17, or 0 for a text of 17 lines
    // or fewer (nothing to scroll).
    std::int32_t aboutScrollLimit() const;
    // Counts the About text's lines the way paint does (updates aboutLineCount).
    std::int32_t countAboutLines();

    // The Repair item's label, and its label from the start of a repair
    // run until the run ends.
    static constexpr const wchar_t* repairItemLabel = L"Repair installation";
    static constexpr const wchar_t* repairingLabel = L"Repairing...";
    static constexpr const wchar_t* copyListLabel = L"Copy the list";
    static constexpr const wchar_t* listCopiedLabel = L"Copied: every file and its error";
    static constexpr const wchar_t* closeQuestionText =
        L"Stop the update? It will continue where it stopped the next time you start the launcher.";
    // After Stop the window waits for the run to end; transfers end within
    // about a second. Past this limit (a run held by a message box, say) it
    // closes anyway, as a close did before it asked.
    static constexpr std::int64_t stopWaitLimitMs = 15000;

    static constexpr std::int32_t aboutVisibleLines = 29;
    static constexpr std::int32_t aboutVisibleTail = 17;

    // --- State (names as the tick uses them). ---
    bool running = false;
    std::unique_ptr<platform::NativeWindow> window;
    std::wstring title;
    platform::PrivateFontCollection regularFonts;
    platform::PrivateFontCollection boldFonts;
    // Created right after the transfer layer is initialised; not started here.
    Patcher patcher;

    // The window on its display, and every position and size in it.
    WindowPlacement placement;
    Layout layout;
    bool elevated = false;
    std::string elevationProgram; // see LauncherWindowOptions
    std::wstring gameExecutable;  // see LauncherWindowOptions
    std::vector<std::wstring> gameArguments;

    ImageButton closeButton;
    ImageButton menuButton;
    ImageButton minimizeButton;
    ImageButton playButton;
    ImageButton repairButton;
    ImageButton aboutButton;
    ImageButton continueButton;
    ImageButton continueAnywayButton;
    ImageButton retryButton;
    ImageButton retryElevatedButton;
    ImageButton copyListButton;
    ImageButton stopButton;
    ImageButton keepUpdatingButton;
    // The next step after a failed run, in the status row below its message.
    ImageButton repairStepButton;
    ImageButton runAgainStepButton;
    NextStep nextStep = NextStep::None;
    ProgressBar fileProgressBar;
    ProgressBar totalProgressBar;
    std::array<NewsPanel, 3> newsPanels;

    std::wstring statusText;
    bool menuOpen = false;
    bool overlayVisible = false;
    bool messageMode = false;
    bool aboutMode = false;
    // The close question is shown (over any other overlay).
    bool closeQuestion = false;
    // Stop was answered: the window closes once the run has ended, and the
    // tick answers any report meanwhile with stop. Since when (monotonic ms).
    bool stopping = false;
    std::int64_t stoppingSinceMs = 0;
    std::int32_t aboutScroll = 0;
    std::int32_t aboutLineCount = 100;
    bool thumbDragging = false;
    std::int32_t thumbGrabOffset = 0;
    // The widget the keyboard focus is on (a ring shows it); none until Tab
    // is pressed, and none again after a pointer press.
    ImageButton* focus = nullptr;

    bool infoBoxVisible = false;
    std::wstring infoText;

    std::thread patcherThread;
    std::int64_t speedSampleProgress = 0;
    // The Patcher's fileRetrySeconds as the upper bar's label shows it.
    std::int32_t shownRetrySeconds = 0;
    double currentSpeed = 0;
    std::int64_t speedSampleTimeMs = 0;
    std::vector<double> speedHistory;
    std::int32_t newsCount = 0;
    // The generation of the patcher's news text that loadNews last read: a
    // text that fills no panel is not read again until it changes.
    std::uint64_t loadedNewsGeneration = 0;

    std::optional<Canvas> canvas;

    // The status text as paint last kept it to its box, and the text it was
    // made from.
    std::wstring fittedStatus;
    std::wstring fittedStatusFor;
    float fittedStatusHeight = 0;
    // The window's caption as last set.
    std::wstring shownCaption;
    // The patcher's status message as the tick last read it, and since when
    // (steady clock, ms): the time a status stands is shown beside it.
    std::wstring statusMessageSeen;
    std::int64_t statusSeenSinceMs = 0;

private:
    // Parts of the tick (src/app).
    void tickViews();
    void showStatusAndProgress();
    void showActivityInTitle();
    // Shows `step` in the status row (none hides it).
    void showNextStep(NextStep step);

    void loadWidgets(const std::function<platform::CachedImage(Picture)>& picture);
    void layOut();
    void paintMenu(platform::Graphics& g);
    void paintWidgets(platform::Graphics& g, View view);
    void moveFocus(bool backwards);
    void setFocus(ImageButton* widget);
    void scrollAboutBy(std::int32_t lines);
    void paintStatusArea(platform::Graphics& g);
    void paintOverlay(platform::Graphics& g);
    void paintMessageScreen(platform::Graphics& g);
    void paintAboutScreen(platform::Graphics& g);
    void paintCloseQuestion(platform::Graphics& g);
    void clampAboutScroll();
    void invalidateAboutArea();
    bool pointInMenu(float px, float py) const;
};

} // namespace orvendal
