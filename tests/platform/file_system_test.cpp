#include "platform/file_system.h"

#include "support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <vector>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

std::wstring wide(const fs::path& path)
{
    return platform::widePath(path.string());
}

// Runs `body` in a forked child that an alarm ends after five seconds, so that
// a call that blocks fails the test instead of hanging it. The child's result
// is its exit code; 128 + SIGALRM means it blocked.
int withinFiveSeconds(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OpenFile, OpensOnlyRegularFiles)
{
    test::TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = dir.path() / "socket";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(dir.path() / "directory");

    struct Case {
        fs::path path;
        int error;
    };
    const Case cases[] = {
        // Opening a FIFO without its other end blocks for ever, in either direction.
        {fifo, ENXIO},
        {socketPath, ENXIO},
        {"/dev/null", ENXIO},
        {dir.path() / "directory", EISDIR},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"rb", "wb", "a", "r+b"}) {
            SCOPED_TRACE(c.path.string() + " " + mode);
            const int result = withinFiveSeconds([&] {
                errno = 0;
                std::FILE* file = platform::openFile(wide(c.path), mode);
                if (file)
                    return 1;
                return errno == c.error ? 0 : 2;
            });
            EXPECT_EQ(result, 0);
        }
    }
    ::close(listener);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(OpenFile, RegularFilesInEveryModeAndNotInherited)
{
    test::TempDir dir;
    const std::wstring path = dir.wide() + L"\\sub\\..\\file.txt";
    fs::create_directory(dir.path() / "sub");
    struct Case {
        const char* mode;
        const char* write;
    };
    const Case cases[] = {{"wb", "one"}, {"a", "+two"}, {"rb", nullptr}, {"w", "three"}, {"r+b", "T"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::FILE* file = platform::openFile(path, c.mode);
        ASSERT_NE(file, nullptr);
        EXPECT_NE(::fcntl(::fileno(file), F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(::fcntl(::fileno(file), F_GETFL) & O_NONBLOCK, 0);
        if (c.write)
            std::fputs(c.write, file);
        std::fclose(file);
    }
    EXPECT_EQ(test::readFile(dir.path() / "file.txt"), "Three");
}

// The layout every case below works in: a program directory, a directory
// beside it, and links of every kind inside.
class LinkLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(program() / "sub");
        fs::create_directories(outside());
        test::writeFile(program() / "real.txt", "inside");
        test::writeFile(outside() / "target.txt", "outside");
        fs::create_symlink(program() / "real.txt", program() / "in-link");
        fs::create_symlink("../real.txt", program() / "sub/relative-in");
        fs::create_symlink(outside() / "target.txt", program() / "out-link");
        fs::create_symlink("../outside/target.txt", program() / "relative-out");
        fs::create_symlink(outside(), program() / "out-dir");
        fs::create_symlink(outside() / "nothing", program() / "dangling");
        fs::create_symlink(program(), root_.path() / "alias");
    }

    fs::path program() const { return root_.path() / "program"; }
    fs::path outside() const { return root_.path() / "outside"; }

    test::TempDir root_;
};

TEST_F(LinkLayout, ResolvesWithinFollowsLinksAsTheSystemWould)
{
    struct Case {
        const char* relative;
        bool throughLast;
        bool within;
    };
    const Case cases[] = {
        {"in-link", true, true},
        {"sub/relative-in", true, true},
        {"out-link", true, false},
        {"out-link", false, true}, // the link itself may go
        {"relative-out", true, false},
        {"out-dir/target.txt", true, false},
        {"out-dir/target.txt", false, false},
        {"out-dir/new/file.dat", true, false},
        {"dangling", true, false}, // a write would create its target outside
        {"dangling", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + (c.throughLast ? " (through)" : " (itself)"));
        const std::wstring path = wide(program()) + L"\\" + wide(c.relative);
        EXPECT_EQ(platform::resolvesWithin(path, wide(program()), c.throughLast), c.within);
    }
    // A program directory reached through a link is the same directory.
    EXPECT_TRUE(platform::resolvesWithin(wide(root_.path() / "alias/real.txt"), wide(root_.path() / "alias"), true));
    EXPECT_TRUE(platform::resolvesWithin(wide(program() / "real.txt"), wide(root_.path() / "alias"), true));
}

// A file and the names beside it are checked together: each name on its own
// merits, though their directory is looked at once.
TEST_F(LinkLayout, AllResolveWithinLooksAtEveryNameInASharedDirectory)
{
    struct Use {
        fs::path path;
        bool throughLast;
    };
    struct Case {
        const char* what;
        std::vector<Use> uses;
        bool within;
    };
    const Case cases[] = {
        {"plain names and a link leading inside", {{program() / "real.txt", true}, {program() / "in-link", true},
                                                    {program() / "new.dat", true}}, true},
        {"a link beside a plain name leading out", {{program() / "real.txt", true}, {program() / "out-link", true}}, false},
        {"the same link itself", {{program() / "real.txt", true}, {program() / "out-link", false}}, true},
        {"a dangling link beside a plain name", {{program() / "new.dat", true}, {program() / "dangling", true}}, false},
        {"a directory leading out, then a plain one", {{program() / "out-dir/a.dat", true}, {program() / "real.txt", true}},
         false},
        // Both in the program directory's parent: the first is the program
        // directory itself, the second lies beside it.
        {"a name beside the program directory", {{program(), false}, {root_.path() / "program.gz", true}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> paths;
        for (const Use& use : c.uses)
            paths.push_back(wide(use.path));
        std::vector<platform::PathUse> uses;
        for (std::size_t i = 0; i < paths.size(); ++i)
            uses.push_back({paths[i], c.uses[i].throughLast});
        EXPECT_EQ(platform::allResolveWithin(uses, wide(program())), c.within);
    }
}

} // namespace
} // namespace orvendal
