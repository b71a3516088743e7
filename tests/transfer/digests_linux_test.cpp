// Digests and unpacking where only Linux has the means to test: memory
// mapped beyond 4 GiB, another user's rights, and a full disk.

#include "transfer/digests.h"

#include "support/temp_dir.h"
#include "transfer/digest_cases.h"
#include "transfer/shell_command.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::wstring wide(const fs::path& path)
{
    return test::widePath(path);
}

TEST(Crc32Update, TakesBlocksBeyondFourGiBInOneCall)
{
    // Zero pages of an untouched private mapping cost no memory.
    const std::size_t length = (std::size_t{1} << 32) + 3;
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* bytes = static_cast<const unsigned char*>(mapped);

    std::uint32_t byBlocks = 0;
    const std::size_t block = std::size_t{64} << 20;
    for (std::size_t offset = 0; offset < length; offset += block)
        byBlocks = crc32Update(byBlocks, bytes + offset, std::min(block, length - offset));
    std::uint32_t whole = crc32Update(0, bytes, length);
    ::munmap(mapped, length);

    EXPECT_EQ(whole, byBlocks);
    // A length cut to 32 bits would have covered only the last three bytes.
    EXPECT_NE(whole, crc32Update(0, "\0\0\0", 3));
}

// Runs `check` in a child process that has given up root; true when the
// child exited with 0.
template <typename Check>
bool passesAsNobody(Check check)
{
    pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileSha256Hex, IsEmptyForAFileTheUserMayNotRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to another user";
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::path readable = dir.write("readable", "abc");
    fs::path locked = dir.write("locked", "abc");
    fs::permissions(readable, fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(locked, fs::perms::none);

    // The same user reads the readable file, so only the mode stops it.
    EXPECT_TRUE(passesAsNobody([&] { return fileSha256Hex(wide(readable)).size() == 64; }));
    EXPECT_TRUE(passesAsNobody([&] { return fileSha256Hex(wide(locked)).empty(); }));
}

TEST(GunzipFile, ReportsAFullDisk)
{
    // The child may write only `limit` bytes per file: EFBIG stands in for a
    // full disk. Small outputs fail only when the buffer is flushed on close.
    struct Case {
        std::size_t size;
        rlim_t limit;
        bool expected;
    };
    const Case cases[] = {
        {3000, 1000, false},
        {1000000, 100000, false},
        {1000000, 0, false},
        {1000000, 1000000 - 1, false},
        {1000000, 1000000, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        fs::path source = dir.write("source", test::mixedBytes(c.size, 8));
        test::commandOutput("gzip -n -f " + test::shellQuoted(source.string()));
        source += ".gz";
        fs::path plain = dir.path() / "out";
        pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(3);
            ::_exit(gunzipFile(wide(source), wide(plain)) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.expected ? 1 : 0) << c.size << " bytes, limit " << c.limit;
        EXPECT_LE(fs::file_size(plain), c.limit);
    }
}

} // namespace
} // namespace orvendal
