// The launcher executable itself, started where it cannot read its own path.

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

// /proc hidden in a mount namespace of the launcher's own: the system cannot
// tell it where its executable lies. Every file it changes would otherwise
// resolve against "/"; it must show the error box (logged: there is no
// display here) and end at once, with and without -uninstall.
TEST(LauncherStart, UnreadableExecutablePathEndsBeforeTouchingAnything)
{
    if (test::runCommand({"unshare", "--mount", "sh", "-c", "mount -t tmpfs none /proc"}) != 0)
        GTEST_SKIP() << "no mount namespaces here";
    test::TempDir dir;
    const fs::path launcher = dir.path() / "game/Orvendal.exe";
    fs::create_directories(launcher.parent_path());
    fs::copy_file(test::buildDirectory() / "src/app/orvendal", launcher);
    dir.write("game/Orvendal.ini", "5");
    dir.write("game/unins.ini", "data.dat\n");
    dir.write("game/data.dat", "data");
    const std::vector<std::string> before = test::listTree(dir.path());

    for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"-uninstall"}}) {
        SCOPED_TRACE(words.empty() ? "window" : words.front());
        std::vector<std::string> argv{"timeout", "30", "unshare", "--mount", "sh", "-c",
                                      "mount -t tmpfs none /proc && exec env SDL_VIDEODRIVER=dummy \"$@\"", "sh",
                                      launcher.string()};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string output;
        EXPECT_EQ(test::runCommand(argv, &output), 0) << output; // 124: still running
        EXPECT_NE(output.find("Error!: The launcher could not determine the folder it was started from"),
                  std::string::npos)
            << output;
        EXPECT_EQ(test::listTree(dir.path()), before);
        EXPECT_FALSE(fs::exists("/Orvendal.ini"));
    }
}

} // namespace
} // namespace orvendal
