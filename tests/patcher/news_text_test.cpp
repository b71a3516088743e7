#include "patcher/news_text.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

TEST(NewsText, TheByteOrderMarkMakesTheDocumentUtf8)
{
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string document;
        std::wstring text;
    };
    const Case cases[] = {
        {"accents, Cyrillic and CJK", "\xEF\xBB\xBF" "F\xC3\xAAte\n\xD0\x9D\xD0\xB0\n\xE6\x9D\xB1\n",
         L"F\u00EAte\n\u041D\u0430\n\u6771\n"},
        {"the mark alone", "\xEF\xBB\xBF", L""},
        {"ends at the first NUL", "\xEF\xBB\xBF" "a\nb"s + '\0' + "c\n", L"a\nb"},
        {"a code-page byte after the mark", "\xEF\xBB\xBF" "F\xEAte\n", L"F\uFFFDte\n"},
        {"no mark: the ANSI code page (ASCII reads the same in every one)", "Plain\r\nnews\n", L"Plain\r\nnews\n"},
        {"half a mark is no mark", "\xEF\xBB" "x", L""},
    };
    for (const Case& c : cases) {
        if (c.document.starts_with("\xEF\xBB") && !c.document.starts_with("\xEF\xBB\xBF")) {
            // Read in the code page, whatever it makes of the two bytes: not as UTF-8.
            EXPECT_EQ(newsDocumentText(c.document).find(L'\uFFFD'), std::wstring::npos) << c.what;
            EXPECT_TRUE(newsDocumentText(c.document).ends_with(L"x")) << c.what;
            continue;
        }
        EXPECT_EQ(newsDocumentText(c.document), c.text) << c.what;
    }
    // A cut-off sequence at the end becomes replacement characters (one per
    // byte or one for both, as the system's decoder counts).
    const std::wstring cut = newsDocumentText("\xEF\xBB\xBF" "ok\xE6\x9D");
    EXPECT_TRUE(cut == L"ok\uFFFD" || cut == L"ok\uFFFD\uFFFD");
}

} // namespace
} // namespace orvendal
