#include "app/elevated_restart.h"

#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

// Stand-ins for the system's elevation program, which cannot show a prompt
// on a test machine: each behaves as pkexec does for one answer.
fs::path elevationProgram(const test::TempDir& dir, const std::string& name, const std::string& body)
{
    fs::path path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(ElevatedRestart, AcceptedOrRefusedAsTheElevationProgramAnswers)
{
    test::TempDir dir;
    fs::path record = dir.path() / "started";
    // A stand-in launcher that writes down the arguments it was started with.
    fs::path launcher = elevationProgram(dir, "Orvendal.exe", "echo \"$@\" > '" + record.string() + "'");

    struct Case {
        const char* what;
        std::string body;
        bool accepted;
        bool launcherStarted;
    };
    const Case cases[] = {
        {"authorised: becomes the launcher", "exec \"$@\"", true, true},
        {"authorised after a while", "sleep 0.3; exec \"$@\"", true, true},
        {"dismissed by the user", "exit 126", false, false},
        {"no authentication agent", "exit 127", false, false},
        {"killed", "kill -9 $$", false, false},
    };
    for (const auto& c : cases) {
        fs::remove(record);
        fs::path program = elevationProgram(dir, "pkexec", c.body);
        EXPECT_EQ(restartElevated(launcher.string(), program.string()), c.accepted) << c.what;
        if (c.launcherStarted) {
            // The launcher may still be writing when "accepted" is known.
            for (int i = 0; i < 100 && test::readFile(record).empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(test::readFile(record), "-ignoreinstances\n") << c.what;
        } else {
            EXPECT_FALSE(fs::exists(record)) << c.what;
        }
    }
}

TEST(ElevatedRestart, MissingElevationProgramIsARefusal)
{
    test::TempDir dir;
    EXPECT_FALSE(restartElevated("/bin/true", (dir.path() / "pkexec").string()));
}

} // namespace
} // namespace orvendal
