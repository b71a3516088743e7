#include "app/news_links.h"

#include "app/stand_in_opener.h"
#include "platform/message_box.h"
#include "support/child_process.h"

#include <chrono>
#include <cwchar>
#include <mutex>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orvendal {
namespace {

using namespace std::chrono_literals;

TEST(NewsLinks, OnlyPlainWebAddressesAreOpened)
{
    // The flag is the verdict expected of isWebLink; this test starts no opener.
    struct Case {
        std::wstring target;
        bool opened;
    };
    // Scheme case does not matter, but the whole scheme does: httpx fails although it begins with
    // http. A literal quote is refused while its escaped form %22 passes.
    const Case cases[] = {
        {L"https://example.com/news/1", true},
        {L"http://example.com", true},
        {L"HTTPS://EXAMPLE.COM/A", true},
        {L"hTTp://example.com/?q=a&b=c#top", true},
        {L"", false},
        {L"https:", false},
        {L"https:/example.com", false},
        {L"file:///etc/passwd", false},
        {L"/usr/bin/xterm", false},
        {L"javascript:alert(1)", false},
        {L"ftp://example.com/file", false},
        {L"--help", false},
        {L"-e https://example.com", false},
        {L" https://example.com", false},
        {L"https://example.com/a b", false},
        {L"https://example.com/\n--option", false},
        {L"https://example.com/\t", false},
        {L"https://example.com/\x7f", false},
        {L"https://example.com/\"-osint", false}, // would end the quoted address in a browser's command line
        {L"https://example.com/%22quoted%22", true},
        {L"httpx://example.com", false},
        {L"smb://server/share", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWebLink(c.target), c.opened) << std::string(c.target.begin(), c.target.end());
}

// Trimming comes before the check, because isWebLink is given the result of newsLinkAddress.
TEST(NewsLinks, ALineEndLeftByCrLfNewsIsNotPartOfTheAddress)
{
    EXPECT_EQ(newsLinkAddress(L"https://example.com/news\r"), L"https://example.com/news");
    EXPECT_TRUE(isWebLink(newsLinkAddress(L"https://example.com/news\r")));
    EXPECT_EQ(newsLinkAddress(L"https://example.com/news"), L"https://example.com/news");
    // Only the one CR a CR LF line end leaves; anything else stays and is refused.
    EXPECT_FALSE(isWebLink(newsLinkAddress(L"https://example.com/news\r\r")));
    EXPECT_FALSE(isWebLink(newsLinkAddress(L"https://example.com/news\n")));
}

TEST(NewsLinks, OnlyWebLinksReachTheDesktopsOpener)
{
    test::StandInOpener opener;
    // Every opener started meanwhile, however detached, has ended and written
    // down its call when this returns.
    EXPECT_TRUE(test::runAdoptingEveryStart([] {
        // The call stands left of && so that each target is tried even after an earlier one was
        // wrongly accepted.
        bool allRefused = true;
        for (const wchar_t* refused : {L"file:///etc/passwd", L"/bin/true", L"--help", L"javascript:alert(1)",
                                       L"https://example.com/a b", L"https://example.com/\n--option"})
            allRefused = !openNewsLink(refused) && allRefused;
        return allRefused;
    }));
    EXPECT_TRUE(opener.calls().empty());
    // The trailing CR shows that openNewsLink trims the address itself.
    EXPECT_TRUE(openNewsLink(L"https://example.com/news/1\r"));
    // The opener may record its call after openNewsLink has returned, hence the wait of up to five
    // seconds.
    ASSERT_TRUE(opener.waitForCalls(1, 5s));
    // Comparing the whole list also rules out a second call.
    EXPECT_EQ(opener.calls(), (std::vector<std::string>{"https://example.com/news/1"}));
}

// A click on a news panel must not end in silence: a web link that the
// desktop finds nothing to open with is named in a box; one it opens, and
// one refused as no web link, show none.
TEST(NewsLinks, ALinkThatCannotBeOpenedIsNamedInABox)
{
    std::mutex mutex;
    std::vector<std::string> boxes;
    platform::setMessageBoxPresenter([&](const std::string& title, const std::string& text, platform::MessageBoxIcon) {
        std::lock_guard lock(mutex);
        boxes.push_back(title + ": " + text);
    });
    test::StandInOpener opener;
    const struct {
        const char* what;
        int answer;
        const wchar_t* link;
        std::size_t calls;
        std::vector<std::string> boxes;
    } cases[] = {
        {"no browser", 3, L"https://example.com/news/1\r", 1,
         {"Error!: " + linkNotOpenedText("https://example.com/news/1")}},
        {"the browser failed to start", 4, L"https://example.com/news/2", 1,
         {"Error!: " + linkNotOpenedText("https://example.com/news/2")}},
        {"opened", 0, L"https://example.com/news/3", 1, {}},
        {"not a web link", 3, L"file:///etc/passwd", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opener.answer(c.answer);
        const std::size_t callsBefore = opener.calls().size();
        {
            std::lock_guard lock(mutex);
            boxes.clear();
        }
        {
            NewsLinkOpener links;
            links.open(c.link);
        } // its end waits for the open, the desktop's verdict and the box
        EXPECT_EQ(opener.calls().size(), callsBefore + c.calls);
        std::lock_guard lock(mutex);
        EXPECT_EQ(boxes, c.boxes);
    }
    platform::setMessageBoxPresenter({});
    EXPECT_EQ(linkNotOpenedText("https://example.com/a"),
              "The link could not be opened:\nhttps://example.com/a\n\nCopy the address into a web browser to read it.");
}

} // namespace
} // namespace orvendal
