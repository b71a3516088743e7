/*
 * Runs a launcher on an X display and handles it from outside, as a user would: it finds the
 * window in what xwininfo prints, sends pointer and key input with xdotool, and takes pictures
 * with import that can be compared by pixel. Input and screenshots go through
 * LauncherProcess::onWindow(), which throws once the launcher has ended instead of letting a tool
 * wait for a lost window. The waiting methods of LauncherProcess poll, and note whether the
 * process has ended before they look at the log or display, so that its last output still counts.
 * The window is searched for once and its id kept.
 */
#include "app/display_session.h"

#include "app/demo_release.h"
#include "support/build_directory.h"
#include "support/test_certificates.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <utility>

namespace orvendal::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tool stuck on the display must fail the test, not hang it.
XToolRun runXTool(const std::vector<std::string>& arguments)
{
    // The timeout command ends the tool after 20 seconds and then exits with 124, so that status
    // in a failure message points to a tool that hung.
    std::vector<std::string> argv{"timeout", "20"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    XToolRun run;
    const auto start = std::chrono::steady_clock::now();
    run.status = runCommand(argv, &run.output);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return run;
}

std::string xTool(const std::vector<std::string>& arguments)
{
    // The exit status is dropped here; a caller that must tell a failed tool from an empty answer
    // needs runXTool().
    return runXTool(arguments).output;
}

std::string describe(const XToolRun& run)
{
    // Keeps the first 3000 bytes, enough for a window tree without flooding the test's output.
    return "exit " + std::to_string(run.status) + " after " + std::to_string(run.took.count()) + " ms, printed \"" +
           run.output.substr(0, 3000) + (run.output.size() > 3000 ? "…" : "") + "\"";
}

namespace {

// Blanks, tabs and line ends all separate words, in runs too; blank text gives an empty vector, on
// which front() must not be called.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

Image loadPng(const fs::path& path)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed read through the surface's status, not by a null pointer, and the
    // error surface is released like any other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("cannot read " + path.string());
    }
    // Cairo wants pending drawing flushed before the pixel memory is read directly.
    cairo_surface_flush(surface);
    Image image;
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
    // A row in cairo's memory may be longer than its pixels (the stride), while image.pixels has
    // no gaps. Copying row by row drops the padding; one copy of the whole block would skew the
    // picture wherever the two lengths differ.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.pixels[static_cast<std::size_t>(y * image.width)], data + y * stride,
                    static_cast<std::size_t>(image.width) * 4);
    cairo_surface_destroy(surface);
    return image;
}

// The result runs from 0 (black) to 255 (white), the plain mean of red, green and blue with the
// top byte ignored. A pixel 0x181C24 counts (24 + 28 + 36) / 3 = 29.3. The box must have an area,
// because the sum is divided by it, and must lie inside the image.
double meanBrightness(const Image& image, const Box& box)
{
    double sum = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            std::uint32_t p = image.at(x, y);
            sum += (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3.0;
        }
    return sum / (static_cast<double>(box.width) * box.height);
}

// The share runs from 0 to 1: 50 changed pixels in a box of 10 by 20 give 0.25. A pixel counts as
// changed when any colour channel differs, even by one step; the top byte is masked out. Both
// images are read at the same coordinates, so both must cover the box.
double differingShare(const Image& a, const Image& b, const Box& box)
{
    std::size_t differing = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            differing += (a.at(x, y) & 0xFFFFFF) != (b.at(x, y) & 0xFFFFFF);
    return static_cast<double>(differing) / (static_cast<double>(box.width) * box.height);
}

fs::path screenshotDirectory()
{
    fs::path dir = buildDirectory() / "screenshots" / "app";
    fs::create_directories(dir);
    return dir;
}

namespace {

// Whether `log` holds a line of the launcher's own: every one begins with
// its time stamp, "2026-12-15 13:18:59.123 ". Wine's messages do not.
bool hasLauncherLine(const std::string& log)
{
    // Static, so the pattern is compiled once although the start of a launcher polls with it. The
    // group (^|\n) accepts a stamp at the start of the log or after any line end, since Wine's
    // messages may come first.
    static const std::regex stamped(R"((^|\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )");
    return std::regex_search(log, stamped);
}

} // namespace

LauncherProcess::LauncherProcess(const fs::path& executable, std::vector<std::string> arguments, fs::path logFile,
                                 LauncherUser user)
    : logFile_(std::move(logFile))
{
    // Must be taken before the process starts: window() picks the launcher window that is not in
    // this list, and would pass over the right one if it were already there.
    if (windowsLauncher() && user == LauncherUser::Normal)
        windowsBefore_ = launcherWindows();
    const std::vector<std::string> command = launcherCommand(executable, arguments, user);
    // The launcher's log is its standard error stream, sent to the file that log() reads back.
    const ChildProcess::Options output{.pipeStdout = false, .stdoutFile = {}, .stderrFile = logFile_};
    process_ = std::make_unique<ChildProcess>(command, output);
    if (!windowsLauncher())
        return;
    // Under Wine on a loaded machine a start now and then fails before the
    // program runs: the process ends, or hangs, before the launcher's first
    // line. Only such a start is made once more, once in a run of the suite,
    // and it is noted where the test command prints it; a second such start
    // fails the test.
    const auto end = std::chrono::steady_clock::now() + 60s;
    // The loop ends in three ways: a launcher line returns from the constructor, while the end of
    // the process or 60 seconds without such a line lead on to the restart below.
    for (;;) {
        // Read after the end is known, the log is whole.
        const bool ended = !process_->running();
        // A launcher that wrote a line and then ended has started properly, so this comes before
        // the test of ended.
        if (hasLauncherLine(log()))
            return;
        if (ended || std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(50ms);
    }
    // A start that hangs is killed before its log is read and moved, so that it cannot go on
    // writing or show a window beside the second start.
    process_->stop(SIGKILL, 2s);
    const std::string failed = log();
    // Outside a running test, in a suite's set-up for example, GoogleTest has no current test, and
    // the note shows "?" for both names.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string note = std::string(test ? test->test_suite_name() : "?") + "." + (test ? test->name() : "?") +
                       ": Wine did not start " + executable.filename().string() + "; its output: \"" +
                       failed.substr(0, 300) + "\"";
    // The captured output may have several lines; the note stays on one, so a line of the retry
    // log is one failed start.
    std::replace(note.begin(), note.end(), '\n', ' ');
    static bool restartUsed = false;
    // std::exchange sets the flag and returns its old value: the first failed start reads false
    // and goes on to the restart, the next reads true and fails. The flag is static, so all
    // launchers of this test program share it.
    if (std::exchange(restartUsed, true)) {
        ADD_FAILURE() << note << " (the one restart of this run is used already)";
        return;
    }
    // The failed output is moved aside, not deleted, and the second start gets a log without the
    // old lines. For launcher.log the kept copy is launcher.log.wine-failed.
    fs::rename(logFile_, fs::path(logFile_).concat(".wine-failed"));
    std::printf("%s\n", note.c_str());
    std::fflush(stdout);
    std::ofstream(buildDirectory() / "wine-start-retries.log", std::ios::app) << note << "\n";
    // Nothing waits for this second start here. If it fails too, the next waiting method or
    // onWindow() reports that the process has ended.
    process_ = std::make_unique<ChildProcess>(command, output);
}

LauncherProcess::~LauncherProcess()
{
    process_->stop(SIGTERM, 2s);
}

std::string LauncherProcess::log() const
{
    return readFile(logFile_);
}

// False has two forms: a launcher that ended adds a test failure with its log, while a timeout
// adds none, so the caller must check the result. The count covers the whole log from the start of
// the process, not just lines written after the call.
bool LauncherProcess::waitForLog(std::string_view text, std::chrono::milliseconds timeout, int count) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Read after the end is known, the log is whole.
        const std::string ended = endedWhile("the test waited for \"" + std::string(text) + "\" in its log" +
                                             (count > 1 ? " " + std::to_string(count) + " times" : ""));
        if (logCount(text) >= count)
            return true;
        if (!ended.empty()) {
            ADD_FAILURE() << ended;
            return false;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

int countIn(std::string_view all, std::string_view text)
{
    int count = 0;
    // Matches do not overlap, as the search resumes behind the last one: "aaaa" holds "aa" twice.
    // The text must not be empty, or the search would not advance.
    for (auto pos = all.find(text); pos != std::string::npos; pos = all.find(text, pos + text.size()))
        ++count;
    return count;
}

int LauncherProcess::logCount(std::string_view text) const
{
    return countIn(log(), text);
}

bool LauncherProcess::running()
{
    return process_->running();
}

// An empty result means the launcher still runs, so callers use it as a test and as the message.
// The doing text completes the sentence "has ended, ..., while".
std::string LauncherProcess::endedWhile(const std::string& doing) const
{
    const std::optional<std::string> how = process_->howItEnded();
    if (!how)
        return {};
    const std::string all = log();
    // Unlike describe(), this keeps the last 3000 bytes, because the reason for an ending stands
    // at the end of a log.
    const std::size_t shown = 3000;
    return "the launcher (process " + std::to_string(process_->pid()) + ") has ended, " + *how + ", while " + doing +
           "; its log" + (all.size() > shown ? " ends" : "") + ":\n" +
           (all.size() > shown ? "…" + all.substr(all.size() - shown) : all);
}

XToolRun LauncherProcess::onWindow(const std::string& doing, const std::vector<std::string>& arguments) const
{
    if (const std::string ended = endedWhile(doing); !ended.empty())
        throw std::runtime_error(ended);
    // As runXTool, but watched: a tool that waits on a window gone with its
    // launcher (import does) would otherwise wait out its time limit.
    TempDir capture;
    std::vector<std::string> argv{"timeout", "20"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto start = std::chrono::steady_clock::now();
    // Output goes to files because the loop below only polls and reads nothing; a tool with much
    // to print could block on a full pipe.
    const fs::path out = capture.path() / "out", err = capture.path() / "err";
    ChildProcess tool(argv, {.pipeStdout = false, .stdoutFile = out, .stderrFile = err});
    std::optional<std::chrono::steady_clock::time_point> endedAt;
    while (tool.running()) {
        // The time is noted once, at the first look that finds the launcher gone, so later rounds
        // do not extend the second the tool still has.
        if (!endedAt && !process_->running())
            endedAt = std::chrono::steady_clock::now();
        // A tool may be finishing what ended the launcher (the key that
        // plays): it has a moment for that.
        if (endedAt && std::chrono::steady_clock::now() - *endedAt > 1s) {
            tool.stop(SIGKILL, 0ms);
            throw std::runtime_error(endedWhile(doing) + "\n(" + arguments.front() +
                                     " was ended: it still waited on the launcher's window)");
        }
        std::this_thread::sleep_for(10ms);
    }
    // The tool has ended by now, so the signal stops nothing; the call is made for the wait
    // status.
    const int status = tool.stop(SIGTERM);
    XToolRun run;
    // A tool killed by a signal is given the shell's form of status: 128 + 9 = 137 for SIGKILL.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Standard output comes first and errors after it, whatever the order in which they were
    // written.
    run.output = readFile(out) + readFile(err);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return run;
}

// No value means either that time ran out, with the launcher left running, or that a signal ended
// it. Only a normal exit gives a code.
std::optional<int> LauncherProcess::waitForExit(std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (process_->running()) {
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    int status = process_->stop(SIGTERM);
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::string LauncherProcess::window(std::chrono::milliseconds timeout)
{
    // Once found, the id is used for the rest of this object's life, so a test that reads the
    // title or clicks does not search the display again.
    if (!window_.empty())
        return window_;
    const std::string doing = "the test waited for its window";
    const auto ended = [&] { return endedWhile(doing); };
    // Without a list of earlier windows, the window is recognised by the process id it carries.
    if (!windowsBefore_) {
        window_ = launcherWindowOf(process_->pid(), timeout, ended);
        return window_;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string endedBefore = ended();
        const XToolRun tree = runXTool({"xwininfo", "-root", "-tree"});
        for (const auto& candidate : topLevelWindowsIn(tree.output)) {
            // Both lists hold ids as xwininfo prints them, so comparing the text is enough.
            if (isLauncherTitle(candidate.title) &&
                std::find(windowsBefore_->begin(), windowsBefore_->end(), candidate.id) == windowsBefore_->end())
                return window_ = candidate.id;
        }
        if (!endedBefore.empty()) {
            ADD_FAILURE() << endedBefore;
            // The id is still empty here, so a later call searches anew.
            return window_;
        }
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "no new launcher window in " << timeout.count()
                          << " ms; the last look, xwininfo -root -tree: " << describe(tree);
            return window_;
        }
        std::this_thread::sleep_for(50ms);
    }
}

// The title must match exactly, and the window's owner is not checked: a box of the same title
// from another process would be taken as well. A launcher that ended adds a failure; a timeout
// only gives no value.
std::optional<TopLevelWindow> LauncherProcess::waitForBox(const std::string& title,
                                                          std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string ended = endedWhile("the test waited for its box \"" + title + "\"");
        for (const auto& window : topLevelWindows())
            if (window.title == title)
                return window;
        if (!ended.empty()) {
            ADD_FAILURE() << ended;
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

std::string launcherWindowOf(pid_t pid, std::chrono::milliseconds timeout, const std::function<std::string()>& ended)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string number = std::to_string(pid);
    // What the last look saw, and the slowest look, so that a window not
    // found tells whether the display answered and what it showed.
    std::string seen;
    std::chrono::milliseconds slowest{};
    // At least one look is made, even with a timeout of zero. The two xdotool-free queries per
    // candidate are each limited by runXTool(), so a look can outlast the timeout.
    for (int looks = 1;; ++looks) {
        // Known before the look: a window the launcher showed before it ended is still found.
        const std::string endedBefore = ended ? ended() : std::string();
        const XToolRun tree = runXTool({"xwininfo", "-root", "-tree"});
        slowest = std::max(slowest, tree.took);
        // Assigned, not appended, so the message holds the last look alone; the owners asked for
        // below are added to it.
        seen = "xwininfo -root -tree: " + describe(tree);
        for (const auto& window : topLevelWindowsIn(tree.output)) {
            if (!isLauncherTitle(window.title))
                continue;
            // "_NET_WM_PID(CARDINAL) = 1234"
            const XToolRun owner = runXTool({"xprop", "-id", window.id, "_NET_WM_PID"});
            // The text around the number makes the match exact: "= 123" and a line end do not fit
            // a window of process 1234, nor does "= 234".
            if (owner.output.find("= " + number + "\n") != std::string::npos)
                return window.id;
            seen += "\nxprop -id " + window.id + " _NET_WM_PID: " + describe(owner);
        }
        if (!endedBefore.empty()) {
            ADD_FAILURE() << endedBefore << "\nThe last look of the display:\n" << seen;
            return {};
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent >= timeout) {
            ADD_FAILURE() << "no launcher window of process " << pid << " in "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() << " ms ("
                          << looks << " looks, the slowest " << slowest.count() << " ms); "
                          << XvfbDisplay::describeServer() << "; the last look:\n"
                          << seen;
            return {};
        }
        std::this_thread::sleep_for(50ms);
    }
}

void LauncherProcess::moveTo(std::int32_t x, std::int32_t y)
{
    // Coordinates count from the window's upper left corner, so tests do not depend on where the
    // window stands on the screen.
    const std::string doing = "the pointer was to move to " + std::to_string(x) + "," + std::to_string(y);
    onWindow(doing, {"xdotool", "mousemove", "--window", window(), std::to_string(x), std::to_string(y)});
}

void LauncherProcess::click(std::int32_t x, std::int32_t y)
{
    moveTo(x, y);
    // Gives the launcher a moment to handle the move before the button goes down.
    std::this_thread::sleep_for(50ms);
    onWindow("the pointer was to click at " + std::to_string(x) + "," + std::to_string(y), {"xdotool", "click", "1"});
}

void LauncherProcess::key(const std::string& keys)
{
    const std::string doing = "the keys \"" + keys + "\" were to be typed";
    // The window takes the keyboard first, as a click on it would give it.
    onWindow(doing, {"xdotool", "windowfocus", "--sync", window()});
    // One call sends all the keys: "Tab Tab Return" becomes three arguments, typed in order 50 ms
    // apart.
    std::vector<std::string> arguments{"xdotool", "key", "--delay", "50"};
    std::istringstream names(keys);
    for (std::string name; names >> name;)
        arguments.push_back(name);
    onWindow(doing, arguments);
}

std::string LauncherProcess::title()
{
    // "xwininfo: Window id: 0x600002 "Orvendal - Ready to play""
    const std::string info = onWindow("the test read its caption", {"xwininfo", "-id", window()}).output;
    const auto open = info.find(" \"");
    // The caption ends at a quote followed by a line end, so quotes inside it are kept. The 2
    // skips the blank and the opening quote, and the example gives "Orvendal - Ready to play". A
    // window without a name has no quotes and gives an empty string.
    const auto close = info.find("\"\n", open == std::string::npos ? 0 : open + 2);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    return info.substr(open + 2, close - open - 2);
}

// Returns the last caption read, whether it is the expected one or not, so the caller compares and
// a failure shows what stood there.
std::string LauncherProcess::waitForTitle(const std::string& expected, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string shown;
    for (;;) {
        const std::string doing = "the test waited for the caption \"" + expected + "\"" +
                                  (shown.empty() ? "" : " (the last one read: \"" + shown + "\")");
        if (const std::string ended = endedWhile(doing); !ended.empty()) {
            ADD_FAILURE() << ended;
            return shown;
        }
        shown = title();
        if (shown == expected || std::chrono::steady_clock::now() >= end)
            return shown;
        std::this_thread::sleep_for(100ms);
    }
}

// Presses where the pointer is. A drag is moveTo(), pressButton(), one or more moveBy() and then
// releaseButton(); without the last the button stays down for later input.
void LauncherProcess::pressButton()
{
    onWindow("the left button was to be pressed", {"xdotool", "mousedown", "1"});
}

void LauncherProcess::releaseButton()
{
    onWindow("the left button was to be released", {"xdotool", "mouseup", "1"});
}

void LauncherProcess::moveBy(std::int32_t dx, std::int32_t dy)
{
    // The "--" ends the options, so a negative distance such as -40 is read as a number.
    onWindow("the pointer was to move by " + std::to_string(dx) + "," + std::to_string(dy),
             {"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

void LauncherProcess::wheel(std::int32_t x, std::int32_t y, int notches)
{
    moveTo(x, y);
    // X reports the wheel as buttons, 4 for up and 5 for down: -3 notches are three clicks of
    // button 5. Zero moves the pointer and turns nothing.
    std::string button = notches > 0 ? "4" : "5";
    const std::string doing = "the wheel was to turn at " + std::to_string(x) + "," + std::to_string(y);
    for (int i = 0; i < std::abs(notches); ++i) {
        onWindow(doing, {"xdotool", "click", button});
        std::this_thread::sleep_for(30ms);
    }
}

Image LauncherProcess::screenshot(const std::string& name)
{
    fs::path path = screenshotDirectory() / (name + ".png");
    // Not an earlier run's picture of that name if this one is not taken.
    fs::remove(path);
    const XToolRun run = onWindow("the test took the screenshot \"" + name + "\"",
                                  {"import", "-silent", "-window", window(), path.string()});
    if (run.status != 0)
        throw std::runtime_error("the screenshot \"" + name + "\" was not taken: import " + describe(run));
    return loadPng(path);
}

bool isLauncherTitle(std::string_view title)
{
    // The separator is part of the prefix, so a title like "Orvendal Setup" is not taken for the
    // main window.
    return title == "Orvendal" || title.starts_with("Orvendal - ");
}

std::vector<std::string> launcherWindows()
{
    std::vector<std::string> found;
    for (const auto& window : topLevelWindows())
        if (isLauncherTitle(window.title))
            found.push_back(window.id);
    return found;
}

std::vector<TopLevelWindow> topLevelWindows()
{
    return topLevelWindowsIn(xTool({"xwininfo", "-root", "-tree"}));
}

// Collects named windows at every depth of the tree, in the order printed. Lines without a quoted
// name and a size, such as headings, are skipped.
std::vector<TopLevelWindow> topLevelWindowsIn(const std::string& tree)
{
    std::vector<TopLevelWindow> windows;
    // Lines read:      0x600002 "Error!": ()  200x100+860+326  +860+326
    // Under a window manager a program's window sits in the manager's frame,
    // one level down; frames and other helpers have no name.
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        auto open = line.find(" \"");
        auto close = line.find("\": (");
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        TopLevelWindow window;
        window.id = words(line).front();
        window.title = line.substr(open + 2, close - open - 2);
        // The search starts behind the bracket that follows the title, so blanks or brackets in
        // the title do no harm. In the example it stops at the two blanks before 200x100+860+326,
        // and sscanf reads 200 and 100, leaving the position unread.
        auto size = line.find("  ", line.find(")", close));
        if (size != std::string::npos && std::sscanf(line.c_str() + size, " %dx%d", &window.width, &window.height) == 2)
            windows.push_back(window);
    }
    return windows;
}

std::optional<TopLevelWindow> waitForTopLevelWindow(const std::string& title, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const auto& window : topLevelWindows())
            if (window.title == title)
                return window;
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(100ms);
    }
}

// A title that has not appeared yet also counts as gone, so a test must have seen the window
// before it waits for its end.
bool waitForNoTopLevelWindow(const std::string& title, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto windows = topLevelWindows();
        if (std::none_of(windows.begin(), windows.end(), [&](const TopLevelWindow& w) { return w.title == title; }))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace orvendal::test
