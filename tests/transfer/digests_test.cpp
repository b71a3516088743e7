/*
 * Checks the CRC-32, SHA-256 and gzip unpacking functions against answers that come from
 * elsewhere: fixed constants, zlib, and fixtures made by the gzip and sha256sum tools. The CRC
 * tests work mostly in memory, and one also reads real files block by block. The tests that need
 * files write them into a TempDir of their own and pass wide paths to the function, so no test
 * depends on another having run. Several failure cases also check what a failed call leaves on
 * disk.
 */
#include "transfer/digests.h"

#include "settings/build_settings.h"
#include "platform/text_encoding.h"
#include "support/temp_dir.h"
#include "transfer/digest_cases.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include <vector>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::gzipCase;
using test::gzippedByTool;
using test::TempDir;

std::wstring wide(const fs::path& path)
{
    return test::widePath(path);
}

// The CRC-32 of a file, read the way the local file check reads it.
std::uint32_t fileCrc(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(digestBlockSize);
    std::uint32_t crc = 0;
    // The last read usually comes up short and sets the fail state, yet gcount() still tells how
    // many bytes arrived; without the second condition that tail would be lost. A file of
    // digestBlockSize + 1 bytes takes one full read, then one of a single byte. An empty file
    // never enters the loop and gives 0.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        crc = crc32Update(crc, block.data(), static_cast<std::size_t>(in.gcount()));
    return crc;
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
        // The split runs up to and including the size, so either part may be empty: "123456789" is
        // tried at ten places. The first result is the start value of the second call, which is
        // what fileCrc relies on.
        for (std::size_t split = 0; split <= c.data.size(); ++split) {
            std::uint32_t first = crc32Update(0, c.data.data(), split);
            EXPECT_EQ(crc32Update(first, c.data.data() + split, c.data.size() - split), c.crc)
                << c.data << " split at " << split;
        }
    }
}

// zlib's CRC-32 is an independent implementation of the same function; the
// fast one must agree with it at every length and alignment its vector paths
// distinguish, and when continued from any value.
TEST(Crc32Update, AgreesWithZlibAtEveryLengthAndAlignment)
{
    // The 64 spare bytes keep the furthest read inside the buffer: offset 15 plus length 4096
    // needs 4111 of the 4160 bytes.
    const std::string bytes = test::randomBytes(4096 + 64, 7);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t offset = 0; offset < 16; ++offset) {
        // Each length from 0 to 300 is tried, then every 61st up to 4082.
        for (std::size_t length = 0; length <= 4096; length += length < 300 ? 1 : 61) {
            const std::uint32_t expected =
                static_cast<std::uint32_t>(::crc32(0, data + offset, static_cast<uInt>(length)));
            ASSERT_EQ(crc32Update(0, data + offset, length), expected) << "offset " << offset << ", length " << length;
            const std::uint32_t continued =
                static_cast<std::uint32_t>(::crc32(0xDEADBEEF, data + offset, static_cast<uInt>(length)));
            ASSERT_EQ(crc32Update(0xDEADBEEF, data + offset, length), continued)
                << "offset " << offset << ", length " << length;
        }
    }
}

TEST(Crc32Update, AnEmptyBlockKeepsTheValue)
{
    const char byte = 'x';
    // zlib's crc32 answers a null pointer with the initial value 0, so passing this call straight
    // on to it would lose the running value.
    EXPECT_EQ(crc32Update(0xCBF43926, nullptr, 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0xCBF43926, &byte, 0), 0xCBF43926u);
    EXPECT_EQ(crc32Update(0, nullptr, 0), 0u);
}

TEST(Crc32Update, AgreesWithTheGzipToolOnRealFiles)
{
    TempDir dir;
    for (std::size_t size : test::crcFileSizes()) {
        std::string name = "file" + std::to_string(size);
        fs::path plain = dir.write(name, test::randomBytes(size, static_cast<unsigned>(size)));
        // A gzip member ends with the CRC-32 of its content, little-endian.
        std::string packed = test::crcFileByTool(size);
        // With fewer than 8 bytes, packed.size() - 8 below would wrap around.
        ASSERT_GE(packed.size(), 8u);
        std::uint32_t published = 0;
        // The last of the four bytes is the highest: 26 39 F4 CB is read backwards as CB, CBF4,
        // CBF439, CBF43926. The cast to unsigned char keeps bytes from 0x80 up from being
        // sign-extended over the bits already gathered.
        for (int i = 3; i >= 0; --i)
            published = (published << 8) | static_cast<unsigned char>(packed[packed.size() - 8 + i]);
        EXPECT_EQ(fileCrc(plain), published) << "size " << size;
    }
}

TEST(Crc32Text, IsEightUpperCaseHexDigits)
{
    struct Case {
        std::uint32_t crc;
        const char* text;
    };
    // 0xABCDEF has only six digits, so it shows whether leading zeros are kept.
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
    TempDir dir;
    for (const auto& c : test::sha256Cases()) {
        fs::path path = dir.write(c.name, c.content);
        const std::string reference = test::sha256ByTool(c.name);
        // sha256ByTool returns an empty string for a name it does not find, and fileSha256Hex
        // returns one on failure; without this check the two would compare equal.
        ASSERT_EQ(reference.size(), 64u) << c.name;
        EXPECT_EQ(fileSha256Hex(wide(path)), reference) << c.name;
    }
    // Uses the file the loop wrote for the case of size 0.
    EXPECT_EQ(fileSha256Hex(wide(dir.path() / "empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Local paths are written with backslashes.
    dir.write("system/sub/file.dat", "abc");
    // On Linux a backslash is an ordinary character in a file name, so the file is found only if
    // the separators are converted on the way.
    EXPECT_EQ(fileSha256Hex(dir.wide() + L"\\system\\sub\\file.dat"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileSha256Hex, IsEmptyWhenTheFileCannotBeOpened)
{
    TempDir dir;
    dir.write("sub/file", "x");
    // On Linux a directory can be opened for reading and only the read fails, so "/sub" must not
    // come out as the digest of an empty file.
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

TEST(GunzipFile, UnpacksWhatTheGzipToolPacked)
{
    TempDir dir;
    for (const char* name : {"empty", "one-byte", "text", "one-block-random", "two-blocks-mixed", "large-mixed"}) {
        fs::path gz = dir.write(std::string(name) + ".gz", gzippedByTool(name));
        fs::path plain = dir.path() / (std::string(name) + ".out");
        EXPECT_TRUE(gunzipFile(wide(gz), wide(plain))) << name;
        // EXPECT_EQ would print both contents on a mismatch, up to a million bytes.
        EXPECT_TRUE(test::readFile(plain) == gzipCase(name)) << name;
    }
}

TEST(GunzipFile, UnpacksEveryMemberOfAConcatenatedFile)
{
    TempDir dir;
    fs::path joined = dir.write("joined.gz", gzippedByTool("first-member") + gzippedByTool("second-member"));
    EXPECT_TRUE(gunzipFile(wide(joined), dir.wide() + L"/joined"));
    // Unpacking that stopped at the end of the first member would give 100000 bytes instead of
    // 100014.
    EXPECT_TRUE(dir.read("joined") == gzipCase("first-member") + gzipCase("second-member"));
}

TEST(GunzipFile, CopiesAFileWithoutGzipHeaderUnchanged)
{
    // The last two hold half of the gzip magic 1F 8B, and both its bytes in the wrong order. They
    // follow a much longer content into the same target, so leftovers of it would show.
    const std::string contents[] = {"plain text\n", test::randomBytes(3 * digestBlockSize + 11, 5), "\x1f", "\x8b\x1f"};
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
    const std::string content = gzipCase("to-truncate");
    const std::string packed = gzippedByTool("to-truncate");
    ASSERT_FALSE(packed.empty());
    struct Case {
        const char* what;
        std::size_t keep;
    };
    // A gzip header has at least 10 bytes and the trailer has 8. With only the trailer gone the
    // compressed data is complete, but the result must still be false.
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
        // How much was unpacked is left open, even nothing passes; but whatever is there must be
        // the start of the content.
        EXPECT_EQ(left, content.substr(0, left.size())) << c.what;
    }
}

TEST(GunzipFile, RejectsACorruptStream)
{
    TempDir dir;
    const std::string packed = gzippedByTool("to-corrupt");
    ASSERT_FALSE(packed.empty());
    struct Case {
        const char* what;
        std::size_t offset;
        char flip;
    };
    // The offsets follow the gzip layout: byte 2 is the method, where 0x08 ^ 0x07 gives 0x0F, and
    // byte 3 the flags, whose top three bits are reserved. The last two cases leave the data
    // whole, so only comparing the trailer finds them.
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
    // The old content shows that the target is emptied even though there is nothing to unpack.
    dir.write("plain", "old content");
    EXPECT_FALSE(gunzipFile(dir.wide() + L"/missing.gz", dir.wide() + L"/plain"));
    EXPECT_TRUE(fs::exists(dir.path() / "plain"));
    EXPECT_EQ(dir.read("plain"), "");
}

TEST(GunzipFile, FailsWhenThePlainFileCannotBeCreated)
{
    TempDir dir;
    const std::string packed = gzippedByTool("small");
    fs::path gz = dir.write("source.gz", packed);
    fs::create_directory(dir.path() / "a-directory");
    // The last target leads through the source file itself, which must keep its bytes.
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

} // namespace
} // namespace orvendal
