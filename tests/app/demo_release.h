#pragma once
// A small demo game, its release tree made by orvendal-publish with the
// build's demo signing keys, and a program directory with the built launcher.
//
// The launcher under test is this build's, or, when ORVENDAL_WINDOWS_LAUNCHER
// names a Windows build's orvendal.exe (the Windows test suite runs the
// end-to-end tests so), that program under Wine. Then ORVENDAL_BUILD_DIR is
// the Windows build (whose demo keys, demo CA and port are compiled into that
// launcher), ORVENDAL_PUBLISH_TOOL the host build's orvendal-publish,
// ORVENDAL_WINDOWS_DEMO_CLIENT the demo client for Windows and
// ORVENDAL_DEPLOYMENT_PORT the Windows build's deployment port.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvendal::test {

// True when the launcher under test is the Windows one, run under Wine.
bool windowsLauncher();

// The port of the deployment compiled into the launcher under test.
std::uint16_t deploymentPort();

// Whose rights a Windows launcher starts with: Wine starts every process
// elevated; a normal user's process has the limited token linked to that.
// (The Linux launcher runs as the test does either way.)
enum class LauncherUser { Elevated, Normal };

// The command line that starts `executable` (the launcher under test, or a
// copy of it) with `arguments`: through Wine for the Windows launcher, as
// `user` (wineCommandAsNormalUser).
std::vector<std::string> launcherCommand(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments,
                                         LauncherUser user = LauncherUser::Elevated);

// Relative path -> content of every file of the demo game (a few hundred
// KiB in nested directories, and system/Velquin.exe, a client that appends
// "Velquin started " and its arguments to ../velquin-started.log: a shell
// script, or the Windows demo client).
std::map<std::string, std::string> demoGameFiles();
// `size` bytes that gzip cannot shrink, the same for the same seed.
std::string randomBytes(std::size_t size, unsigned seed);

// Writes the files under `directory` (the client executable).
void writeGame(const std::filesystem::path& directory, const std::map<std::string, std::string>& files);

class ReleaseTree {
public:
    const std::filesystem::path& root() const { return tree_.path(); }
    // release + version documents for `version`, signed with the first demo
    // key; in `channel`'s folder when it is not empty.
    void publish(const std::filesystem::path& game, int version, const std::string& channel = "");
    // `text` as the news; with `utf8` published as UTF-8 (news --utf8).
    void publishNews(const std::string& text, bool utf8 = false, const std::string& channel = "");
    // `list` (NAME, a tab and TITLE a line) as the branches `channel` offers.
    void publishBranches(const std::string& list, const std::string& channel = "");
    // The gzip copy of a published file.
    std::filesystem::path copyOf(int version, const std::string& path) const;

private:
    TempDir tree_;
};

// Three news entries with web links.
std::string demoNews();

// Copies the launcher under test into `programDirectory` as Orvendal.exe.
std::filesystem::path installLauncher(const std::filesystem::path& programDirectory);

// Every regular file under `directory`, relative path -> content.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& directory);

} // namespace orvendal::test
