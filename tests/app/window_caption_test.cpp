/*
 * Pins the title text for each launcher state in the table: windowCaption is called once per row
 * with the same name and 45 percent, and the result is compared with the row's caption.
 */
#include "app/window_caption.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(WindowCaption, SaysWhatTheLauncherIsDoing)
{
    struct Case {
        PatcherState state;
        bool reportShown;
        const wchar_t* caption;
    };
    // Only the two updating states and the file check show the 45. The two UpdatingFiles rows
    // differ in reportShown alone: when it is true, the waiting text replaces the progress.
    const Case cases[] = {
        {PatcherState::Idle, false, L"Orvendal - Initializing..."},
        {PatcherState::CheckingForUpdates, false, L"Orvendal - Checking for updates..."},
        {PatcherState::UpdatingLauncher, false, L"Orvendal - Updating the launcher (45%)"},
        {PatcherState::CheckingFiles, false, L"Orvendal - Checking files (45%)"},
        {PatcherState::UpdatingFiles, false, L"Orvendal - Updating files (45%)"},
        {PatcherState::UpdatingFiles, true, L"Orvendal - Waiting for your answer"},
        {PatcherState::Finished, false, L"Orvendal - Ready to play"},
        {PatcherState::ServerUnreachable, false, L"Orvendal - Could not connect to update server"},
        {PatcherState::DownloadFailed, false, L"Orvendal - The update failed"},
        {PatcherState::LocalFilesFailed, false, L"Orvendal - The update failed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowCaption(L"Orvendal", c.state, c.reportShown, 45), c.caption) << static_cast<int>(c.state);
}

} // namespace
} // namespace orvendal
