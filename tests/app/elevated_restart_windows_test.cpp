// "Try again (launch in administrator mode)" on Windows: the launcher's path
// goes to the system as it is. A directory name may hold a lone surrogate
// (Windows names are UTF-16 units, not text), which no UTF-8 carries.

#include "platform/elevation.h"

#include "support/build_directory.h"
#include "support/temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace orvendal {
namespace {

TEST(ElevatedRestartWindows, StartsTheLauncherFromADirectoryWithALoneSurrogateInItsName)
{
    test::TempDir dir;
    const std::wstring directory = dir.wide() + L"\\Spiel \xD800 Daten";
    if (!::CreateDirectoryW(directory.c_str(), nullptr)) {
        // Wine keeps names on a Linux file system as UTF-8, which has no
        // form for a lone surrogate: such a directory cannot exist there.
        GTEST_SKIP() << "this system cannot hold a name with a lone surrogate (error " << ::GetLastError() << ")";
    }
    // It writes the arguments it was started with beside itself.
    const std::wstring recorder = (test::buildDirectory() / "tests/patcher/start-recorder.exe").wstring();
    const std::wstring launcher = directory + L"\\Orvendal.exe";
    ASSERT_TRUE(::CopyFileW(recorder.c_str(), launcher.c_str(), TRUE)) << ::GetLastError();

    ASSERT_TRUE(platform::startElevated(launcher, {"-ignoreinstances"}));
    const std::wstring record = directory + L"\\started-with.txt";
    std::string started;
    for (int i = 0; i < 200 && started.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (std::FILE* file = ::_wfopen(record.c_str(), L"rb")) {
            char text[64] = {};
            started.assign(text, std::fread(text, 1, sizeof text, file));
            std::fclose(file);
        }
    }
    EXPECT_EQ(started, "-ignoreinstances\n");
    for (const std::wstring& file : {record, launcher})
        ::DeleteFileW(file.c_str());
    ::RemoveDirectoryW(directory.c_str());
}

} // namespace
} // namespace orvendal
