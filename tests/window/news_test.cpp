// Filling the news panels from a news text.

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace orvendal {
namespace {

using test::TestWindow;

// Turns plain text into news panels through loadNews and checks how lines are grouped, which field
// each one lands in and what is skipped. The text is placed in the patcher's newsText first, since
// loadNews reads it from there. Four lines with content make one panel, up to three panels. The
// numbered lines made here let a test tell from the text itself where a line ended up.
std::wstring numberedLines(int count, const wchar_t* end = L"\n")
{
    std::wstring text;
    for (int i = 1; i <= count; ++i)
        text += L"line " + std::to_wstring(i) + end;
    return text;
}

TEST(NewsLoading, GroupsOfFourFillUpToThreePanels)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::int32_t panels;
    };
    const Case cases[] = {
        {"empty", L"", 0},
        {"three lines", numberedLines(3), 0},
        {"seven lines: the incomplete group is dropped", numberedLines(7), 1},
        {"eight lines", numberedLines(8), 2},
        {"thirteen lines: the thirteenth is ignored", numberedLines(13), 3},
        {"fourteen lines", numberedLines(14), 3},
        {"blank lines between entries", L"\n\na\nb\nc\nd\n\n\ne\nf\ng\nh\n\n", 2},
        {"no line feed after the last line", L"a\nb\nc\nd", 1},
        {"only blank lines", L"\n\r\n\n\r\n", 0},
    };
    for (const Case& c : cases) {
        TestWindow w({1920, 1080, 60});
        EXPECT_EQ(w->showNews(c.text), c.panels) << c.name;
        EXPECT_EQ(w->newsCount(), c.panels) << c.name;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(w->newsPanel(i).disabled(), static_cast<std::int32_t>(i) >= c.panels) << c.name << " panel " << i;
    }
}

TEST(NewsLoading, LinesGoToTheirFieldsInOrder)
{
    TestWindow w({1920, 1080, 60});
    w->showNews(numberedLines(13));
    for (int panel = 0; panel < 3; ++panel) {
        const NewsPanel& p = w->newsPanel(static_cast<std::size_t>(panel));
        const int first = panel * 4 + 1;
        EXPECT_EQ(p.largeText(), L"line " + std::to_wstring(first));
        EXPECT_EQ(p.upperText(), L"line " + std::to_wstring(first + 1));
        EXPECT_EQ(p.lowerText(), L"line " + std::to_wstring(first + 2));
        EXPECT_EQ(p.linkTarget(), L"line " + std::to_wstring(first + 3));
    }
}

TEST(NewsLoading, CarriageReturnsStayInTextLinesAndLoneOnesAreSkipped)
{
    TestWindow w({1920, 1080, 60});
    ASSERT_EQ(w->showNews(L"Title\r\nUpper\r\n\r\nLower\r\nhttps://example.invalid/news\r\n"), 1);
    EXPECT_EQ(w->newsPanel(0).largeText(), L"Title\r");
    EXPECT_EQ(w->newsPanel(0).upperText(), L"Upper\r");
    EXPECT_EQ(w->newsPanel(0).lowerText(), L"Lower\r");
    EXPECT_EQ(w->newsPanel(0).linkTarget(), L"https://example.invalid/news\r");

    TestWindow v({1920, 1080, 60});
    ASSERT_EQ(v->showNews(L"a\n\r\nb\nc\nd\n"), 1);
    EXPECT_EQ(v->newsPanel(0).largeText(), L"a");
    EXPECT_EQ(v->newsPanel(0).upperText(), L"b");
    EXPECT_EQ(v->newsPanel(0).lowerText(), L"c");
    EXPECT_EQ(v->newsPanel(0).linkTarget(), L"d");
}

TEST(NewsLoading, RepaintsTheContentArea)
{
    TestWindow w({1920, 1080, 60});
    ASSERT_FALSE(w->updateWindow());
    w->showNews(numberedLines(4));
    EXPECT_TRUE(w->updateWindow());
}

} // namespace
} // namespace orvendal
