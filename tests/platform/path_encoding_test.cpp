// Paths are bytes on Linux: a directory named in Latin-1 (or anything else
// that is no UTF-8) must reach the system byte for byte, while text for
// people never carries such bytes.

#include "platform/file_system.h"
#include "platform/text_encoding.h"

#include "support/temp_dir.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

std::wstring units(std::initializer_list<std::uint32_t> values)
{
    std::wstring text;
    for (std::uint32_t v : values)
        text.push_back(static_cast<wchar_t>(v));
    return text;
}

TEST(PathEncoding, EveryByteSurvivesTheWideForm)
{
    struct Case {
        const char* name;
        std::string native;
        std::wstring wide;
    };
    const Case cases[] = {
        {"ASCII", "data/a.dat", L"data/a.dat"},
        {"UTF-8", "caf\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x8E\xAE", L"caf\u00E9/\u20AC/\U0001F3AE"},
        {"Latin-1 byte", "sch\xE4tze", units({'s', 'c', 'h', 0xDCE4, 't', 'z', 'e'})},
        {"bytes 0x80 and 0xFF", "\x80\xFF", units({0xDC80, 0xDCFF})},
        // Each of these decodes to something in a lenient reader that would be
        // written back as other bytes: '/' from an overlong form, the carrier
        // unit U+DC80 itself from an encoded surrogate.
        {"overlong slash", "a\xC0\xAF" "b", units({'a', 0xDCC0, 0xDCAF, 'b'})},
        {"encoded surrogate", "\xED\xB2\x80", units({0xDCED, 0xDCB2, 0xDC80})},
        {"past U+10FFFF", "\xF4\x90\x80\x80", units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"cut-off sequence", "x\xE2\x82", units({'x', 0xDCE2, 0xDC82})},
        {"stray continuation byte", "\xA9" "a", units({0xDCA9, 'a'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::widePath(c.native), c.wide);
        EXPECT_EQ(platform::nativePath(c.wide), c.native);
    }
}

TEST(PathEncoding, BackslashesBecomeSlashes)
{
    EXPECT_EQ(platform::nativePath(L"C:\\Games\\X/data\\a.dat"), "C:/Games/X/data/a.dat");
}

TEST(PathEncoding, TextForPeopleNeverHoldsInvalidBytes)
{
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(platform::toUtf8(platform::widePath("sch\xE4tze")), "sch" + replacement + "tze");
    EXPECT_EQ(platform::fromUtf8("sch\xE4tze"), L"sch\uFFFDtze");
    // A lenient reader would find '/' here.
    EXPECT_EQ(platform::fromUtf8("a\xC0\xAF" "b"), L"a\uFFFD\uFFFDb");
    EXPECT_EQ(platform::fromUtf8("\xED\xB2\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(platform::toUtf8(L"caf\u00E9 \U0001F3AE"), "caf\xC3\xA9 \xF0\x9F\x8E\xAE");
}

// What the file layer creates under a carried name is exactly the name.
TEST(PathEncoding, FileLayerWritesTheOriginalBytes)
{
    test::TempDir dir;
    const std::string latin1 = "sch\xE4tze";
    const std::wstring directory = platform::widePath(dir.path().string() + "/" + latin1);
    ASSERT_EQ(platform::createDirectory(directory), platform::CreateDirectoryResult::Created);
    std::FILE* file = platform::openFile(directory + L"\\gold.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("gold", file);
    std::fclose(file);

    std::vector<std::string> names;
    DIR* listing = ::opendir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    while (dirent* entry = ::readdir(listing))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    ::closedir(listing);
    EXPECT_EQ(names, std::vector<std::string>{latin1});
    EXPECT_EQ(test::readFile(dir.path() / latin1 / "gold.txt"), "gold");
}

} // namespace
} // namespace orvendal
