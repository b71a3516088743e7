#pragma once
// A private X display for tests that show real windows.

#include <memory>
#include <string>

#include "support/child_process.h"

namespace orvendal::test {

// An Xvfb display of 1920 x 1080 for as long as the object lives; DISPLAY
// names it meanwhile. With ORVENDAL_TEST_DISPLAY_FILE naming a file that
// names a display (the Windows test suite's), that display is used instead.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    const std::string& name() const { return name_; }

    // For a failure message: how many connections the server of the display
    // that lives now holds ("Xvfb 1234 holds 5 connections: 2 listening,
    // 3 clients"); empty without a server of our own.
    static std::string describeServer();

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

} // namespace orvendal::test
