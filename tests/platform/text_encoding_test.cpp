// UTF-8 to wide text and back, for the text people read, on both systems:
// wchar_t is UTF-32 on Linux and UTF-16 on Windows, where a character beyond
// U+FFFF takes two units.

#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#include <string>

namespace orvendal {
namespace {

TEST(Utf8, RoundTripsEveryPlane)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", L"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x8E\xAE game", L"\U0001F3AE game"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fromUtf8(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(platform::toUtf8(c.wide), c.utf8) << c.utf8;
    }
    EXPECT_EQ(std::wstring(L"\U0001F3AE").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
}

// Nothing but U+FFFD, at least once.
bool onlyReplacements(const std::wstring& text)
{
    return !text.empty() && text.find_first_not_of(L'\uFFFD') == std::wstring::npos;
}

TEST(Utf8, WhatIsNoCharacterBecomesTheReplacementCharacter)
{
    const std::string replacement = "\xEF\xBF\xBD";
    // A lone surrogate, high or low, is no character: in UTF-16 it must not
    // pair up with a neighbour, in UTF-8 it has no encoding.
    EXPECT_EQ(platform::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD83C)) + L"x"), replacement + "x");
    EXPECT_EQ(platform::toUtf8(std::wstring(1, static_cast<wchar_t>(0xDFAE))), replacement);
    EXPECT_TRUE(onlyReplacements(platform::fromUtf8("\xED\xA0\xBC"))) << "an encoded surrogate";
    EXPECT_TRUE(onlyReplacements(platform::fromUtf8("\xF0\x9F\x8E"))) << "a character cut short";
    EXPECT_TRUE(onlyReplacements(platform::fromUtf8("\xF4\x90\x80\x80"))) << "beyond U+10FFFF";
    EXPECT_EQ(platform::fromUtf8("a\xFF"), L"a\uFFFD");
}

} // namespace
} // namespace orvendal
