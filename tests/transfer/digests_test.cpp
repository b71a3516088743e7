#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/text_encoding.h"
#include "support/temp_dir.h"
#include "transfer/shell_command.h"

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::commandOutput;
using test::shellQuoted;
using test::TempDir;

std::wstring wide(const fs::path& path)
{
    return platform::fromUtf8(path.string());
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator());
    return bytes;
}

// Random bytes mixed with long runs, so that gzip really compresses and the
// stream holds both literal and matched blocks.
std::string mixedBytes(std::size_t size, unsigned seed)
{
    std::string bytes = randomBytes(size, seed);
    for (std::size_t i = 0; i < size; i += 4096)
        for (std::size_t j = i; j < std::min(size, i + 2048); ++j)
            bytes[j] = static_cast<char>('a' + (j / 512) % 26);
    return bytes;
}

// The CRC-32 of a file, read the way the local file check reads it.
std::uint32_t fileCrc(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(digestBlockSize);
    std::uint32_t crc = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        crc = crc32Update(crc, block.data(), static_cast<std::size_t>(in.gcount()));
    return crc;
}

// Packs `content` with the gzip tool; returns the path of the .gz file.
fs::path gzipWithTool(const TempDir& dir, const std::string& name, const std::string& content)
{
    fs::path plain = dir.write(name, content);
    commandOutput("gzip -n -k -f " + shellQuoted(plain.string()));
    return plain.string() + ".gz";
}

TEST(Crc32Update, GivesTheStandardValuesInAnySplit)
{
    struct Case {
        std::string data;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926},
        {"a", 0xE8B7BE43},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
        {std::string(32, '\0'), 0x190A55AD},
        {std::string(32, '\xFF'), 0xFF6CAB0B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crc32Update(0, c.data.data(), c.data.size()), c.crc) << c.data;
        for (std::size_t split = 0; split <= c.data.size(); ++split) {
            std::uint32_t first = crc32Update(0, c.data.data(), split);
            EXPECT_EQ(crc32Update(first, c.data.data() + split, c.data.size() - split), c.crc)
                << c.data << " split at " << split;
        }
    }
}

TEST(Crc32Update, AnEmptyBlockKeepsTheValue)
{
    const char byte = 'x';
    EXPECT_EQ(crc32Update(0xCBF43926, nullptr, 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0xCBF43926, &byte, 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0, nullptr, 0), 0u);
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

TEST(Crc32Update, AgreesWithTheGzipToolOnRealFiles)
{
    TempDir dir;
    const std::size_t sizes[] = {0, 1, digestBlockSize - 1, digestBlockSize, digestBlockSize + 1, 300007};
    for (std::size_t size : sizes) {
        std::string name = "file" + std::to_string(size);
        fs::path gz = gzipWithTool(dir, name, randomBytes(size, static_cast<unsigned>(size)));
        // A gzip member ends with the CRC-32 of its content, little-endian.
        std::string packed = test::readFile(gz);
        ASSERT_GE(packed.size(), 8u);
        std::uint32_t published = 0;
        for (int i = 3; i >= 0; --i)
            published = (published << 8) | static_cast<unsigned char>(packed[packed.size() - 8 + i]);
        EXPECT_EQ(fileCrc(dir.path() / name), published) << "size " << size;
    }
}

TEST(Crc32Text, IsEightUpperCaseHexDigits)
{
    struct Case {
        std::uint32_t crc;
        const char* text;
    };
    const Case cases[] = {
        {0, "00000000"},
        {0xCBF43926, "CBF43926"},
        {0xABCDEF, "00ABCDEF"},
        {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crc32Text(c.crc), c.text);
}

TEST(FileSha256Hex, AgreesWithSha256sum)
{
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"empty", 0},
        {"one", 1},
        {"under-a-block", digestBlockSize - 1},
        {"one-block", digestBlockSize},
        {"over-a-block", digestBlockSize + 1},
        {"several-blocks", 3 * digestBlockSize + 7},
        {"caf\xC3\xA9 name", 1000},
    };
    TempDir dir;
    for (const auto& c : cases) {
        fs::path path = dir.write(c.name, randomBytes(c.size, static_cast<unsigned>(c.size)));
        std::string reference = commandOutput("sha256sum -b " + shellQuoted(path.string())).substr(0, 64);
        EXPECT_EQ(fileSha256Hex(wide(path)), reference) << c.name;
    }
    EXPECT_EQ(fileSha256Hex(wide(dir.path() / "empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Local paths are written with backslashes.
    dir.write("system/sub/file.dat", "abc");
    EXPECT_EQ(fileSha256Hex(dir.wide() + L"\\system\\sub\\file.dat"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileSha256Hex, IsEmptyWhenTheFileCannotBeOpened)
{
    TempDir dir;
    dir.write("sub/file", "x");
    const std::wstring paths[] = {
        dir.wide() + L"/missing",
        dir.wide() + L"/missing-dir/file",
        dir.wide() + L"/sub",
        dir.wide() + L"/sub/file/below-a-file",
        L"",
    };
    for (const auto& path : paths)
        EXPECT_EQ(fileSha256Hex(path), "") << platform::toUtf8(path);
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

TEST(GunzipFile, UnpacksWhatTheGzipToolPacked)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one-byte", "x"},
        {"text", "Line one\r\nLine two\n"},
        {"one-block-random", randomBytes(digestBlockSize, 1)},
        {"two-blocks-mixed", mixedBytes(2 * digestBlockSize, 2)},
        {"large-mixed", mixedBytes(1000003, 3)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        fs::path gz = gzipWithTool(dir, c.name, c.content);
        fs::path plain = dir.path() / (std::string(c.name) + ".out");
        EXPECT_TRUE(gunzipFile(wide(gz), wide(plain))) << c.name;
        EXPECT_EQ(test::readFile(plain), c.content) << c.name;
    }
}

TEST(GunzipFile, UnpacksEveryMemberOfAConcatenatedFile)
{
    TempDir dir;
    std::string first = mixedBytes(100000, 4);
    std::string second = "second member\n";
    fs::path joined = dir.write("joined.gz", test::readFile(gzipWithTool(dir, "a", first))
                                                 + test::readFile(gzipWithTool(dir, "b", second)));
    EXPECT_TRUE(gunzipFile(wide(joined), dir.wide() + L"/joined"));
    EXPECT_EQ(dir.read("joined"), first + second);
}

TEST(GunzipFile, CopiesAFileWithoutGzipHeaderUnchanged)
{
    const std::string contents[] = {"plain text\n", randomBytes(3 * digestBlockSize + 11, 5), "\x1f", "\x8b\x1f"};
    TempDir dir;
    for (const auto& content : contents) {
        dir.write("plain.gz", content);
        EXPECT_TRUE(gunzipFile(dir.wide() + L"/plain.gz", dir.wide() + L"/plain")) << content.size();
        EXPECT_EQ(dir.read("plain"), content);
    }
}

TEST(GunzipFile, RejectsATruncatedStream)
{
    TempDir dir;
    const std::string content = mixedBytes(300000, 6);
    const std::string packed = test::readFile(gzipWithTool(dir, "whole", content));
    struct Case {
        const char* what;
        std::size_t keep;
    };
    const Case cases[] = {
        {"magic only", 2},
        {"header only", 10},
        {"early in the data", 100},
        {"half the data", packed.size() / 2},
        {"no trailer", packed.size() - 8},
        {"last byte missing", packed.size() - 1},
    };
    for (const auto& c : cases) {
        dir.write("cut.gz", packed.substr(0, c.keep));
        EXPECT_FALSE(gunzipFile(dir.wide() + L"/cut.gz", dir.wide() + L"/cut")) << c.what;
        // What was unpacked before the end stays behind.
        std::string left = dir.read("cut");
        EXPECT_EQ(left, content.substr(0, left.size())) << c.what;
    }
}

TEST(GunzipFile, RejectsACorruptStream)
{
    TempDir dir;
    const std::string content = mixedBytes(300000, 7);
    const std::string packed = test::readFile(gzipWithTool(dir, "whole", content));
    struct Case {
        const char* what;
        std::size_t offset;
        char flip;
    };
    const Case cases[] = {
        {"unknown compression method", 2, 0x07},
        {"reserved header flag", 3, static_cast<char>(0xE0)},
        {"damaged data", packed.size() / 2, 0x55},
        {"wrong CRC in the trailer", packed.size() - 8, 0x01},
        {"wrong length in the trailer", packed.size() - 4, 0x01},
    };
    for (const auto& c : cases) {
        std::string damaged = packed;
        damaged[c.offset] ^= c.flip;
        dir.write("bad.gz", damaged);
        EXPECT_FALSE(gunzipFile(dir.wide() + L"/bad.gz", dir.wide() + L"/bad")) << c.what;
    }
}

TEST(GunzipFile, MissingGzipFileLeavesAnEmptyPlainFile)
{
    TempDir dir;
    dir.write("plain", "old content");
    EXPECT_FALSE(gunzipFile(dir.wide() + L"/missing.gz", dir.wide() + L"/plain"));
    EXPECT_TRUE(fs::exists(dir.path() / "plain"));
    EXPECT_EQ(dir.read("plain"), "");
}

TEST(GunzipFile, FailsWhenThePlainFileCannotBeCreated)
{
    TempDir dir;
    fs::path gz = gzipWithTool(dir, "source", "content");
    const std::string packed = test::readFile(gz);
    fs::create_directory(dir.path() / "a-directory");
    const std::wstring targets[] = {
        dir.wide() + L"/a-directory",
        dir.wide() + L"\\missing-dir\\file",
        dir.wide() + L"/source.gz/below-a-file",
    };
    for (const auto& target : targets) {
        EXPECT_FALSE(gunzipFile(wide(gz), target)) << platform::toUtf8(target);
        EXPECT_EQ(test::readFile(gz), packed);
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "a-directory"));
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
        fs::path source = gzipWithTool(dir, "source", mixedBytes(c.size, 8));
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
