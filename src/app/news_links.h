#pragma once
// Opening the link of a news entry. News documents come from the update
// server, so their link targets are outside input: only plain web addresses
// are handed to the desktop, never a file path, another scheme or anything
// that could be read as an option.

#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal {

// True for an address that starts with "http://" or "https://" (letter case
// ignored) and contains no blank, control character or quote. Pure; any
// thread.
bool isWebLink(std::wstring_view target);

// The address a news entry's link line stands for: the line without the CR
// that a document with CR LF line ends leaves on it. Pure; any thread.
std::wstring_view newsLinkAddress(std::wstring_view linkLine);

// Opens a web link with the desktop's default handler (no shell involved).
// Anything else is ignored and logged. True when the handler took it; may
// take seconds (platform::openWithDefaultHandler). Any thread.
bool openNewsLink(std::wstring_view target);

// The box's text for a web link that no program opened, naming it.
std::string linkNotOpenedText(std::string_view link);

// Opens the links the player clicks away from the window thread, which the
// desktop's verdict would hold for seconds, and names a web link that could
// not be opened in an "Error!" box (shown from the opening thread): the
// player's click must not end in silence. Created and used on the window
// thread.
class NewsLinkOpener {
public:
    NewsLinkOpener() = default;
    // Waits for the opens under way, boxes included.
    ~NewsLinkOpener();
    NewsLinkOpener(const NewsLinkOpener&) = delete;
    NewsLinkOpener& operator=(const NewsLinkOpener&) = delete;

    // Starts opening a news entry's link line; returns at once.
    void open(std::wstring_view linkLine);

private:
    std::vector<std::future<void>> opens_;
};

} // namespace orvendal
