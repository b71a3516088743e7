#include "support/xvfb_display.h"

#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace orvendal::test {

using namespace std::chrono_literals;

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
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
        ChildProcess::Options{.pipeStdout = true, .stdoutFile = {}, .stderrFile = {}});
    auto number = server_->readLine(20s);
    if (!number || number->empty())
        throw std::runtime_error("Xvfb did not report a display");
    name_ = ":" + *number;
    ::setenv("DISPLAY", name_.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay()
{
    if (server_)
        server_->stop(SIGTERM);
    ::unsetenv("DISPLAY");
}

} // namespace orvendal::test
