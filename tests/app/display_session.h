#pragma once
// Driving the real launcher on a real X display: an Xvfb server for the test
// process, the launcher as a child process, pointer input through xdotool and
// screenshots through ImageMagick's import.
//
//   XvfbDisplay display;                       // sets DISPLAY for children
//   LauncherProcess launcher(program / "Orvendal.exe", {}, log);
//   launcher.waitForLog("All files have been successfully updated!", 60s);
//   launcher.click(launcher.layout.play);      // window pixels
//   Image shot = launcher.screenshot("installed");

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/demo_release.h"
#include "support/child_process.h"
#include "support/xvfb_display.h"

namespace orvendal::test {

struct Box {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t centreX() const { return x + width / 2; }
    std::int32_t centreY() const { return y + height / 2; }
};

// Where the launcher puts its parts in a 960 x 540 window (a 1920 x 1080 screen).
struct WindowLayout {
    Box close{930, 0, 30, 30};
    Box menu{900, 1, 30, 30};
    Box minimize{870, 0, 30, 30};
    Box play{722, 400, 224, 126};
    Box newsPanel[3] = {{14, 46, 339, 104}, {14, 164, 339, 104}, {14, 282, 339, 104}};
    Box repairItem{706, 55, 240, 30};
    Box aboutItem{706, 85, 240, 30};
    Box pauseItem{706, 115, 240, 30};
    Box speedLimitItem{706, 145, 240, 30};
    Box menuBox{706, 55, 240, 120};
    // Below the speed limit, one per branch offered.
    Box branchItem[2] = {{706, 175, 240, 30}, {706, 205, 240, 30}};
    Box switchBranch{24, 495, 414, 30};
    Box keepBranch{907, 495, 30, 30};
    Box continueArrow{907, 495, 30, 30};
    Box retry{24, 495, 414, 30};
    Box retryElevated{24, 459, 414, 30};
    Box copyList{24, 423, 414, 30};
    Box nextStep{14, 496, 414, 30};
    Box stop{24, 495, 414, 30};
    Box keepUpdating{907, 495, 30, 30};
    Box bars{0, 400, 722, 126};
    Box content{0, 30, 960, 370};
    Box aboutText{30, 30, 870, 450};
};

// A screenshot as 0xAARRGGBB pixels.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Image loadPng(const std::filesystem::path& path);
// Mean of (r + g + b) / 3 over `box`, 0 to 255.
double meanBrightness(const Image& image, const Box& box);
// Share of the pixels of `box` that differ between the two images, 0 to 1.
double differingShare(const Image& a, const Image& b, const Box& box);

// $ORVENDAL_BUILD_DIR/screenshots/app, created on first use.
std::filesystem::path screenshotDirectory();

// One run of an X client tool: its standard output and error, its exit code
// (124 when the time limit ended it) and how long it took.
struct XToolRun {
    std::string output;
    int status = 0;
    std::chrono::milliseconds took{};
};

struct TopLevelWindow {
    std::string id;
    std::string title;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One launcher process with its standard error (the launcher's log) in a file.
//
// A launcher that has ended answers no more: every wait below then fails the
// test at once, saying how the launcher ended, what was waited for and how
// its log ends, and every action on its window throws std::runtime_error
// saying the same (also when the launcher ends while a tool still waits on
// its window), instead of waiting out its time limit.
class LauncherProcess {
public:
    // Starts `executable` with `arguments` (under Wine when the launcher
    // under test is the Windows one, demo_release.h), as `user`.
    LauncherProcess(const std::filesystem::path& executable, std::vector<std::string> arguments,
                    std::filesystem::path logFile, LauncherUser user = LauncherUser::Elevated);
    ~LauncherProcess();

    const WindowLayout layout;

    pid_t pid() const { return process_->pid(); }
    std::string log() const;
    const std::filesystem::path& logFile() const { return logFile_; }
    // Waits until the log holds `text` (at least `count` times); false after
    // `timeout`, or once the launcher has ended without it.
    bool waitForLog(std::string_view text, std::chrono::milliseconds timeout, int count = 1) const;
    // How often the log holds `text`.
    int logCount(std::string_view text) const;

    // The exit code once the process ended within `timeout`; nullopt if it
    // still runs (or a signal ended it).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();

    // The launcher's window (isLauncherTitle), waiting for it to appear. Empty
    // text, and a test failure that says why, when none appeared within
    // `timeout` or before the process ended.
    std::string window(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // A top-level window titled exactly `title` that the launcher shows (its
    // box: on Linux the box's process ends with the launcher), waiting for
    // it; nullopt after `timeout`, or once the launcher has ended.
    std::optional<TopLevelWindow> waitForBox(const std::string& title, std::chrono::milliseconds timeout) const;

    // Real pointer input at window pixels.
    void moveTo(std::int32_t x, std::int32_t y);
    void click(std::int32_t x, std::int32_t y);
    void click(const Box& box) { click(box.centreX(), box.centreY()); }
    // Keys typed into the window, in xdotool's names ("Tab", "shift+Tab",
    // "Return", "Escape", "End"), after giving the window the keyboard.
    void key(const std::string& keys);
    // The window's caption as the display shows it now.
    std::string title();
    // Waits until the caption reads `expected` (or the launcher has ended);
    // the caption it read last.
    std::string waitForTitle(const std::string& expected, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The left button alone, wherever the pointer is.
    void pressButton();
    void releaseButton();
    // Moves the pointer by (dx, dy) screen pixels from where it is.
    void moveBy(std::int32_t dx, std::int32_t dy);
    // Wheel notches at window pixels: positive turns up (away from the user).
    void wheel(std::int32_t x, std::int32_t y, int notches);

    // Saves the window as screenshotDirectory()/<name>.png and returns it.
    Image screenshot(const std::string& name);

private:
    // Empty while the launcher runs; once it has ended, a failure text: how
    // it ended, what the test was `doing`, and the end of its log.
    std::string endedWhile(const std::string& doing) const;
    // runXTool for a tool that acts on the launcher's window; throws
    // std::runtime_error(endedWhile(doing)) when the launcher has ended, or
    // when it ends while the tool still waits on the window that went with it.
    XToolRun onWindow(const std::string& doing, const std::vector<std::string>& arguments) const;

    std::unique_ptr<ChildProcess> process_;
    std::filesystem::path logFile_;
    std::string window_;
    // A normal user's Windows launcher is a process that Wine starts apart
    // from the one started here (run-limited's), so its window is known by
    // being new: the launcher windows there were before it started.
    std::optional<std::vector<std::string>> windowsBefore_;
};

// Runs an X client tool (xdotool, import, xwininfo) under a time limit of
// 20 s.
XToolRun runXTool(const std::vector<std::string>& arguments);
// runXTool's output alone.
std::string xTool(const std::vector<std::string>& arguments);
// "exit 0 after 12 ms, printed "…"": a run for a failure message.
std::string describe(const XToolRun& run);

// The named windows of the window tree: those directly under the root, or
// inside a window manager's frames (xdotool's search misses windows that
// name themselves in UTF-8 only).
std::vector<TopLevelWindow> topLevelWindows();
// The same read from the output of `xwininfo -root -tree`.
std::vector<TopLevelWindow> topLevelWindowsIn(const std::string& tree);

// "Orvendal", or "Orvendal - " and what the launcher is doing: the
// launcher's caption.
bool isLauncherTitle(std::string_view title);

// Every top-level window with a launcher's caption.
std::vector<std::string> launcherWindows();

// The launcher window (isLauncherTitle) of process `pid`, waiting for it; empty
// text, and a test failure that says what the display showed, when none
// appeared within `timeout`, or once `ended` (when given) returns a text: why
// no window can come any more.
std::string launcherWindowOf(pid_t pid, std::chrono::milliseconds timeout,
                             const std::function<std::string()>& ended = {});

// A top-level window titled exactly `title`, waiting for it.
std::optional<TopLevelWindow> waitForTopLevelWindow(const std::string& title, std::chrono::milliseconds timeout);
// Waits until no top-level window is titled exactly `title`; false after `timeout`.
bool waitForNoTopLevelWindow(const std::string& title, std::chrono::milliseconds timeout);

// How often `text` occurs in `all`.
int countIn(std::string_view all, std::string_view text);

} // namespace orvendal::test
