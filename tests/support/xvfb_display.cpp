#include "support/xvfb_display.h"

#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvendal::test {

using namespace std::chrono_literals;

namespace {

// The server of the XvfbDisplay that lives now, if it started one.
const ChildProcess* liveServer = nullptr;

} // namespace

XvfbDisplay::XvfbDisplay()
{
    // The Windows launcher must share the display of its Wine prefix's
    // desktop, which takes the screen's size from it (tests/wine/wine_prefix.sh).
    if (const char* file = std::getenv("ORVENDAL_TEST_DISPLAY_FILE"); file && *file) {
        const std::string shared = readFile(file);
        name_ = shared.substr(0, shared.find('\n'));
        if (name_.empty())
            throw std::runtime_error(std::string("no display named in ") + file);
        ::setenv("DISPLAY", name_.c_str(), 1);
        return;
    }
    // Xvfb picks a free display number itself and reports it once it listens.
    // Without -noreset it resets whenever its last client leaves, and a
    // client that connects meanwhile is turned away: between two tests that
    // is the next launcher (12 starts of 400 here, with a display poll running).
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                 "-noreset"},
        ChildProcess::Options{.pipeStdout = true, .stdoutFile = {}, .stderrFile = {}});
    auto number = server_->readLine(20s);
    if (!number || number->empty())
        throw std::runtime_error("Xvfb did not report a display");
    name_ = ":" + *number;
    ::setenv("DISPLAY", name_.c_str(), 1);
    liveServer = server_.get();
}

XvfbDisplay::~XvfbDisplay()
{
    if (liveServer == server_.get())
        liveServer = nullptr;
    if (server_)
        server_->stop(SIGTERM);
    ::unsetenv("DISPLAY");
}

std::string XvfbDisplay::describeServer()
{
    if (!liveServer)
        return {};
    const std::string pid = std::to_string(liveServer->pid());
    // Xvfb listens on two sockets (the abstract and the file one); every
    // other socket is a client's connection.
    int sockets = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", error)) {
        std::error_code unreadable;
        sockets += std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with("socket:");
    }
    if (error)
        return "Xvfb " + pid + ": " + error.message();
    return "Xvfb " + pid + " holds " + std::to_string(sockets) + " sockets: 2 listening, " +
           std::to_string(sockets - 2) + " clients";
}

} // namespace orvendal::test
