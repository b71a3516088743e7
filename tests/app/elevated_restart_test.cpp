// "Try again (launch in administrator mode)": the launcher asks the system's
// elevation program to start it again. A test machine cannot show that
// prompt, so stand-ins behave as pkexec does for each answer; an authorised
// one runs its command with nothing but the environment it was handed, as
// pkexec does.

#include "platform/elevation.h"

#include "support/child_process.h"
#include "support/descriptor_listing.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path script(const fs::path& path, const std::string& body)
{
    fs::create_directories(path.parent_path());
    test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// A stand-in launcher that writes down its environment, its descriptors and
// its arguments, each file whole (by a rename), the arguments last.
fs::path recordingLauncher(const fs::path& path, const fs::path& record)
{
    const std::string r = record.string();
    return script(path, "env > '" + r + ".env.part' && mv '" + r + ".env.part' '" + r + ".env'\n" +
                            test::descriptorListing(r + ".fds") + "echo \"$@\" > '" + r + ".args.part' && mv '" + r +
                            ".args.part' '" + r + ".args'");
}

// A file that its writer puts in place whole.
std::string waitForFile(const fs::path& path)
{
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(20ms);
    return test::readFile(path);
}

// Sets or unsets environment variables for the object's life.
class ScopedEnvironment {
public:
    void set(const char* name, std::optional<std::string> value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        apply(name, value);
    }
    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            apply(it->first.c_str(), it->second);
    }

private:
    static void apply(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ElevatedRestart, AcceptedOrRefusedAsTheElevationProgramAnswers)
{
    test::TempDir dir;
    const fs::path record = dir.path() / "started";
    const fs::path launcher = recordingLauncher(dir.path() / "Orvendal.exe", record);

    struct Case {
        const char* what;
        std::string body;
        bool accepted;
    };
    // Descriptors a launcher holds without close-on-exec (libcurl's
    // connections are made so) reach neither the elevation program nor the
    // launcher it starts.
    test::writeFile(dir.path() / "held.txt", "held");
    const int held = ::open((dir.path() / "held.txt").c_str(), O_RDONLY);
    int connection[2];
    ASSERT_GE(held, 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, connection), 0);
    const Case cases[] = {
        {"authorised", "exec env -i \"$@\"", true},
        {"authorised after a while", "sleep 0.3; exec env -i \"$@\"", true},
        {"dismissed by the user", "exit 126", false},
        {"no authentication agent", "exit 127", false},
        {"killed", "kill -9 $$", false},
    };
    for (const auto& c : cases) {
        fs::remove(record.string() + ".args");
        const fs::path program = script(dir.path() / "pkexec", c.body);
        EXPECT_EQ(platform::startElevated(test::widePath(launcher), {"-ignoreinstances"}, program.string()), c.accepted)
            << c.what;
        if (c.accepted) {
            EXPECT_EQ(waitForFile(record.string() + ".args"), "-ignoreinstances\n") << c.what;
            EXPECT_EQ(test::standardDescriptors(test::readFile(record.string() + ".fds")), (std::vector<int>{0, 1, 2}))
                << c.what;
        } else {
            EXPECT_FALSE(fs::exists(record.string() + ".args")) << c.what;
        }
    }
    for (int descriptor : {held, connection[0], connection[1]})
        ::close(descriptor);
}

TEST(ElevatedRestart, TheElevatedLauncherIsHandedWhatItNeedsToReachTheDisplay)
{
    test::TempDir dir;
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    test::writeFile(home / ".Xauthority", "cookie");
    const fs::path program = script(dir.path() / "pkexec", "exec env -i \"$@\"");
    // A directory name that env would take for an assignment, and a blank.
    const fs::path record = dir.path() / "started";
    const fs::path launcher = recordingLauncher(dir.path() / "games=1 x" / "Orvendal.exe", record);

    using Variables = std::vector<std::pair<const char*, std::optional<std::string>>>;
    struct Case {
        const char* what;
        Variables here;
        std::vector<std::string> handed; // lines of the launcher's environment
    };
    const std::string runtime = "XDG_RUNTIME_DIR=/run/user/1000";
    const Case cases[] = {
        {"X display",
         {{"DISPLAY", ":42"}, {"XAUTHORITY", "/tmp/a b/cookie"}, {"WAYLAND_DISPLAY", std::nullopt}},
         {"DISPLAY=:42", "XAUTHORITY=/tmp/a b/cookie", runtime}},
        {"Wayland", {{"DISPLAY", std::nullopt}, {"XAUTHORITY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {"WAYLAND_DISPLAY=wayland-0", runtime}},
        {"X display without XAUTHORITY: the user's own cookie file",
         {{"DISPLAY", ":0"}, {"XAUTHORITY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         {"DISPLAY=:0", "XAUTHORITY=" + (home / ".Xauthority").string(), runtime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment;
        environment.set("HOME", home.string());
        environment.set("XDG_RUNTIME_DIR", "/run/user/1000");
        environment.set("ORVENDAL_UNRELATED", "not for the elevated launcher");
        for (const auto& [name, value] : c.here)
            environment.set(name, value);
        fs::remove(record.string() + ".env");

        ASSERT_TRUE(platform::startElevated(test::widePath(launcher), {"-ignoreinstances"}, program.string()));
        // Whole lines, each with a line feed before it.
        const std::string handed = "\n" + waitForFile(record.string() + ".env");
        for (const std::string& line : c.handed)
            EXPECT_NE(handed.find("\n" + line + "\n"), std::string::npos) << line << " in" << handed;
        for (const char* absent : {"ORVENDAL_UNRELATED", "HOME"})
            EXPECT_EQ(handed.find("\n" + std::string(absent) + "="), std::string::npos) << absent << " in" << handed;
        for (const auto& [name, value] : c.here) {
            if (!value && std::string(name) != "XAUTHORITY") {
                EXPECT_EQ(handed.find("\n" + std::string(name) + "="), std::string::npos) << name << " in" << handed;
            }
        }
    }
}

TEST(ElevatedRestart, BecomingTheLauncherIsAcceptedWhileItRuns)
{
    // A stand-in launcher that keeps running: only its command line can tell
    // that elevation succeeded.
    test::TempDir dir;
    const fs::path launcher = dir.path() / "Orvendal.exe";
    fs::copy_file(test::buildDirectory() / "tests" / "app" / "orvendal-stand-in-launcher", launcher);
    const fs::path pid = dir.path() / "pid";
    const fs::path program = script(dir.path() / "pkexec", "echo $$ > '" + pid.string() + ".part' && mv '" +
                                                               pid.string() + ".part' '" + pid.string() +
                                                               "'\nexec env -i \"$@\"");

    auto accepted = std::async(std::launch::async, [&] {
        return platform::startElevated(test::widePath(launcher), {"-ignoreinstances"}, program.string());
    });
    const bool answered = accepted.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "no answer while the launcher runs";
    // Ends the stand-in, which also ends a wait that never noticed it.
    const pid_t started = std::stoi(waitForFile(pid));
    ::kill(started, SIGKILL);
    EXPECT_TRUE(accepted.get());
    ::waitpid(started, nullptr, 0);
}

TEST(ElevatedRestart, RefusedWhenNothingCanBeStarted)
{
    test::TempDir dir;
    const fs::path program = script(dir.path() / "pkexec", "exec env -i \"$@\"");
    EXPECT_FALSE(platform::startElevated(L"/bin/true", {}, (dir.path() / "missing").string()));
    // env would take the name for an assignment.
    const fs::path record = dir.path() / "started";
    const fs::path launcher = recordingLauncher(dir.path() / "Orvendal=.exe", record);
    EXPECT_TRUE(test::runAdoptingEveryStart(
        [&] { return !platform::startElevated(test::widePath(launcher), {"-ignoreinstances"}, program.string()); }));
    EXPECT_FALSE(fs::exists(record.string() + ".args"));
}

} // namespace
} // namespace orvendal
