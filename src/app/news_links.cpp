#include "app/news_links.h"

#include "settings/translation.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <cwctype>

namespace orvendal {
namespace {

bool startsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](wchar_t p, wchar_t t) { return p == static_cast<wchar_t>(std::towlower(t)); });
}

} // namespace

bool isWebLink(std::wstring_view target)
{
    if (!startsWithIgnoringCase(target, L"http://") && !startsWithIgnoringCase(target, L"https://"))
        return false;
    // A quote is never part of an address (it is written %22), but in the
    // command line a desktop builds from a link ("browser.exe" "%1") it
    // would end the quoted address and add options of the link's choosing.
    return std::none_of(target.begin(), target.end(),
                        [](wchar_t c) { return c <= L' ' || c == 0x7F || c == L'"'; });
}

std::wstring_view newsLinkAddress(std::wstring_view linkLine)
{
    if (!linkLine.empty() && linkLine.back() == L'\r')
        linkLine.remove_suffix(1);
    return linkLine;
}

bool openNewsLink(std::wstring_view linkLine)
{
    std::wstring_view target = newsLinkAddress(linkLine);
    std::string utf8 = platform::toUtf8(target);
    if (!isWebLink(target)) {
        platform::logLine("News link ignored (not an http or https address): " + utf8);
        return false;
    }
    if (!platform::openWithDefaultHandler(utf8)) {
        platform::logLine("News link could not be opened: " + utf8);
        return false;
    }
    platform::logLine("News link opened: " + utf8);
    return true;
}

std::string linkNotOpenedText(std::string_view link)
{
    return fillIn(translate("The link could not be opened:\n%s\n\nCopy the address into a web browser to read it."),
                  {link});
}

NewsLinkOpener::~NewsLinkOpener()
{
    for (std::future<void>& open : opens_)
        open.wait();
}

void NewsLinkOpener::open(std::wstring_view linkLine)
{
    // Opens that have ended are forgotten.
    std::erase_if(opens_, [](const std::future<void>& open) {
        return open.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    opens_.push_back(std::async(std::launch::async, [line = std::wstring(linkLine)] {
        if (openNewsLink(line))
            return;
        // A line that is no web link was refused on purpose (and logged):
        // the player cannot open it elsewhere either.
        const std::wstring_view target = newsLinkAddress(line);
        if (isWebLink(target))
            platform::showMessageBox(std::string(translate("Error!")), linkNotOpenedText(platform::toUtf8(target)),
                                     platform::MessageBoxIcon::Error);
    }));
}

} // namespace orvendal
