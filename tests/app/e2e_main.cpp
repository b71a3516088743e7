// The entry of the end-to-end tests. A message box shown by the test process
// itself is shown, as in the launcher, by a fresh start of the process's own
// executable (platform/gui/window_message_box.h): started so, this program
// shows that box instead of running the tests.

#include "platform/gui/window_message_box.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (auto shown = orvendal::platform::runAsMessageBoxProcess(argc > 0 ? argv[0] : nullptr))
        return *shown;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
