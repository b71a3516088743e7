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
#include <zlib.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::wstring wide(const fs::path& path)
{
    return test::widePath(path);
}

// The CRC-32 of `length` zero bytes, built from one byte by zlib's
// crc32_combine (each step doubles the length): no pass over the data.
std::uint32_t crcOfZeros(std::uint64_t length)
{
    const unsigned char zero = 0;
    std::uint32_t crc = 0;
    std::uint32_t power = ::crc32(0, &zero, 1); // the CRC of 2^k zero bytes, k = 0, 1, ...
    for (std::uint64_t bit = 1; bit <= length; bit <<= 1) {
        if (length & bit)
            crc = static_cast<std::uint32_t>(::crc32_combine64(crc, power, static_cast<z_off64_t>(bit)));
        power = static_cast<std::uint32_t>(::crc32_combine64(power, power, static_cast<z_off64_t>(bit)));
    }
    return crc;
}

TEST(Crc32Update, TakesBlocksBeyondFourGiBInOneCall)
{
    // Every page of a private mapping that is only read is the one zero page:
    // 4 GiB cost no memory. Mapped at once rather than on a million faults.
    const std::size_t length = (std::size_t{1} << 32) + 3;
    void* mapped =
        ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_POPULATE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::uint32_t whole = crc32Update(0, static_cast<const unsigned char*>(mapped), length);
    ::munmap(mapped, length);

    ASSERT_EQ(crcOfZeros(3), ::crc32(0, reinterpret_cast<const unsigned char*>("\0\0\0"), 3));
    EXPECT_EQ(whole, crcOfZeros(length));
    // A length cut to 32 bits would have covered only the last three bytes.
    EXPECT_NE(whole, crcOfZeros(3));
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
    // full disk. Small outputs fail only when the buffer is flushed on close;
    // outputs of many MiB pass points where the data written so far is sent
    // on its way to the disk, and the disk may fill there too.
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
        {20000000, 12000000, false},
        {20000000, 20000000, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string bytes = test::mixedBytes(c.size, 8);
        fs::path source = dir.write("source", bytes);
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
        if (c.expected)
            EXPECT_TRUE(test::readFile(plain) == bytes) << c.size << " bytes";
    }
}

} // namespace
} // namespace orvendal
