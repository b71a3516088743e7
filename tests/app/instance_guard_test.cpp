#include "platform/instance_guard.h"
#include "platform/posix/runtime_directory.h"

#include "app/error_box.h"
#include "platform/message_box.h"

#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvendal {
namespace {

using platform::InstanceGuard;
using platform::InstanceLockResult;
using platform::privateRuntimeDirectory;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::wstring_view guardName = L"Launcher{910A5365-6AA9-4332-AC4B-65F133BD73A3}";

mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// A private directory as the launcher would use it.
struct GuardDir {
    test::TempDir temp;
    GuardDir() { fs::permissions(temp.path(), fs::perms::owner_all, fs::perm_options::replace); }
    std::string path() const { return temp.path().string(); }
};

TEST(PrivateRuntimeDirectory, UsesXdgRuntimeDirOnlyWhenItIsPrivate)
{
    test::TempDir parent;
    fs::path runtime = parent.path() / "runtime";
    fs::create_directory(runtime);
    fs::path fallback = parent.path() / ("orvendal-" + std::to_string(::geteuid()));

    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(privateRuntimeDirectory(runtime.c_str(), parent.path().string()), runtime.string());
    EXPECT_FALSE(fs::exists(fallback));

    struct Case {
        const char* what;
        mode_t mode;
    };
    for (const Case& c : {Case{"group-readable", 0750}, Case{"world-writable", 0777}, Case{"other-executable", 0701}}) {
        ::chmod(runtime.c_str(), c.mode);
        EXPECT_EQ(privateRuntimeDirectory(runtime.c_str(), parent.path().string()), fallback.string()) << c.what;
    }
    EXPECT_EQ(privateRuntimeDirectory(nullptr, parent.path().string()), fallback.string());
    EXPECT_EQ(privateRuntimeDirectory("", parent.path().string()), fallback.string());
    EXPECT_EQ(modeOf(fallback), 0700u);
}

TEST(PrivateRuntimeDirectory, RefusesAFallbackThatIsNotOursAlone)
{
    struct Case {
        const char* what;
        void (*prepare)(const fs::path&);
    };
    const Case cases[] = {
        {"open to others", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0777); }},
        {"owned by another user", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0700); ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0); }},
        {"a link to a private directory", [](const fs::path& p) { fs::create_directory(p.string() + "-real"); ::chmod((p.string() + "-real").c_str(), 0700); fs::create_directory_symlink(p.string() + "-real", p); }},
        {"a file", [](const fs::path& p) { test::writeFile(p, "x"); ::chmod(p.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        test::TempDir parent;
        c.prepare(parent.path() / ("orvendal-" + std::to_string(::geteuid())));
        EXPECT_EQ(privateRuntimeDirectory(nullptr, parent.path().string()), std::nullopt) << c.what;
    }
}

TEST(InstanceGuard, SecondLockIsRefusedWhileTheFirstIsHeld)
{
    GuardDir dir;
    auto first = std::make_unique<InstanceGuard>(dir.path(), guardName);
    ASSERT_EQ(first->lock(), InstanceLockResult::Acquired);
    EXPECT_EQ(modeOf(first->lockName()), 0600u);
    EXPECT_EQ(fs::path(first->lockName()).filename(), "Launcher{910A5365-6AA9-4332-AC4B-65F133BD73A3}.lock");

    InstanceGuard second(dir.path(), guardName);
    EXPECT_EQ(second.lock(), InstanceLockResult::HeldElsewhere);

    // The lock goes with its holder, whatever the holder leaves behind.
    first.reset();
    EXPECT_EQ(second.lock(), InstanceLockResult::Acquired);
}

TEST(InstanceGuard, LockHeldByAnotherProcessIsSeenAndReleasedWhenItEnds)
{
    GuardDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        InstanceGuard holder(dir.path(), guardName);
        char ok = holder.lock() == InstanceLockResult::Acquired ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    InstanceGuard second(dir.path(), guardName);
    EXPECT_EQ(second.lock(), InstanceLockResult::HeldElsewhere);
    // Killed without any clean-up, as a crash would end it.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(second.lock(), InstanceLockResult::Acquired);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceGuard, LockFileThatIsNotARegularFileOfOursMakesTheGuardUnavailable)
{
    GuardDir dir;
    InstanceGuard guard(dir.path(), guardName);
    fs::create_directory(guard.lockName());
    EXPECT_EQ(guard.lock(), InstanceLockResult::Unavailable);
    fs::remove(guard.lockName());
    fs::create_symlink(dir.temp.path() / "elsewhere", guard.lockName());
    EXPECT_EQ(guard.lock(), InstanceLockResult::Unavailable);
    EXPECT_FALSE(fs::exists(dir.temp.path() / "elsewhere"));
}

TEST(InstanceGuard, SecondStartActivatesTheFirstAndIsAcknowledged)
{
    GuardDir dir;
    InstanceGuard first(dir.path(), guardName);
    ASSERT_EQ(first.lock(), InstanceLockResult::Acquired);
    // A socket left by a launcher that crashed does not stop a new one.
    test::writeFile(first.channelName(), "stale");
    std::atomic<int> activations{0};
    ASSERT_TRUE(first.listen([&] { ++activations; }));
    EXPECT_EQ(modeOf(first.channelName()), 0600u);

    InstanceGuard second(dir.path(), guardName);
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_EQ(activations.load(), 2);
}

TEST(InstanceGuard, NobodyAnsweringIsAFailureNotAHang)
{
    GuardDir dir;
    InstanceGuard first(dir.path(), guardName);
    ASSERT_EQ(first.lock(), InstanceLockResult::Acquired);
    InstanceGuard second(dir.path(), guardName);

    // Still starting: the lock is held but no socket exists yet.
    EXPECT_FALSE(second.activateRunningInstance(500ms));

    // A socket file nobody listens on (refused connection).
    int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, second.channelName().c_str());
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(second.activateRunningInstance(500ms));

    // Listening but never answering (a hung launcher): gives up after the
    // timeout. Should it wait on, closing the socket ends the wait.
    ASSERT_EQ(::listen(dead, 1), 0);
    std::atomic<bool> done{false};
    bool acknowledged = true;
    auto start = std::chrono::steady_clock::now();
    std::thread second_start([&] {
        acknowledged = second.activateRunningInstance(300ms);
        done = true;
    });
    while (!done && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(10ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(done) << "still waiting after 5 s";
    ::close(dead);
    second_start.join();
    EXPECT_FALSE(acknowledged);
    EXPECT_GE(waited, 250ms);
    EXPECT_LT(waited, 2s);
}

// The last-resort error box of a launcher that listens: a second start while
// the box is up must hear nothing (and so tell the user to close the first),
// not be acknowledged by a window nobody serves. The box is played by a
// presenter that tries that second start; the process ends as the box does.
TEST(InstanceGuardDeathTest, ErrorBoxStopsAnsweringSecondStarts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardDir dir;
    auto firstLauncher = [&] {
        InstanceGuard first(dir.path(), guardName);
        if (first.lock() != InstanceLockResult::Acquired || !first.listen([] {}))
            ::_exit(3);
        platform::setMessageBoxPresenter([&](const std::string&, const std::string&, platform::MessageBoxIcon) {
            InstanceGuard second(dir.path(), guardName);
            if (second.lock() != InstanceLockResult::HeldElsewhere)
                ::_exit(4); // the first must still hold its lock
            if (second.activateRunningInstance(1s))
                ::_exit(5); // handed over to a window in its error box
        });
        endWithErrorBox("Something went wrong", &first);
    };
    EXPECT_EXIT(firstLauncher(), testing::ExitedWithCode(0), "Error!: Something went wrong");
}

TEST(InstanceGuard, PeerOfAnotherUserIsRefused)
{
    GuardDir dir;
    InstanceGuard first(dir.path(), guardName);
    ASSERT_EQ(first.lock(), InstanceLockResult::Acquired);
    std::atomic<int> activations{0};
    ASSERT_TRUE(first.listen([&] { ++activations; }));
    // Open the way as a careless set-up might, so that only the credential
    // check stands between another user and the window.
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(first.channelName().c_str(), 0777);

    pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        // A raw client: the listener alone must turn it away.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, first.channelName().c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        char request = 'A', answer = 0;
        // The listener may already have hung up: no SIGPIPE for that.
        [[maybe_unused]] auto w = ::send(fd, &request, 1, MSG_NOSIGNAL);
        pollfd p{fd, POLLIN, 0};
        ::_exit(::poll(&p, 1, 1000) == 1 && ::read(fd, &answer, 1) == 1 ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's request was acknowledged";
    EXPECT_EQ(activations.load(), 0);

    // The same user is still served afterwards.
    InstanceGuard second(dir.path(), guardName);
    EXPECT_TRUE(second.activateRunningInstance());
    EXPECT_EQ(activations.load(), 1);
}

} // namespace
} // namespace orvendal
