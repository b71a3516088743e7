#include "app/news_links.h"

#include "platform/log.h"
#include "platform/process.h"
#include "platform/text_encoding.h"

#include <algorithm>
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

} // namespace orvendal
