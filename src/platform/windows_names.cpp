/*
 * Applies the Windows naming rules to plain text, without touching the disk. The path functions
 * split at either separator and handle one component at a time: windowsPathProblem passes each to
 * windowsNameProblem, which in turn asks isWindowsDeviceName, while windowsFileKey rebuilds the
 * path from trimmed components and upper-cases the result. Trimming of trailing dots and blanks is
 * shared, so the device test and the key agree on what a name's end is.
 */
#include "platform/windows_names.h"

namespace orvendal::platform {
namespace {

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool isDotOrBlank(wchar_t c)
{
    return c == L'.' || c == L' ';
}

std::wstring_view withoutTrailingDotsAndBlanks(std::wstring_view name)
{
    while (!name.empty() && isDotOrBlank(name.back()))
        name.remove_suffix(1);
    return name;
}

wchar_t asciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// `upper` must already be in upper case, as only `text` is converted.
bool equalsIgnoringAsciiCase(std::wstring_view text, std::wstring_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (asciiUpper(text[i]) != upper[i])
            return false;
    return true;
}

bool isPortDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

} // namespace

bool isWindowsDeviceName(std::wstring_view name)
{
    // Windows drops trailing dots and blanks, then looks at the part before
    // the first dot without its trailing blanks.
    std::wstring_view base = withoutTrailingDotsAndBlanks(name);
    // "AUX .txt" is cut to "AUX " here and to "AUX" by the loop below. A name without a dot stays
    // whole, since find then gives npos.
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (equalsIgnoringAsciiCase(base, device))
            return true;
    // Exactly one digit may follow: "com1" matches, but "COM10" has five characters and is an
    // ordinary name.
    return base.size() == 4 && isPortDigit(base[3]) &&
           (equalsIgnoringAsciiCase(base.substr(0, 3), L"COM") || equalsIgnoringAsciiCase(base.substr(0, 3), L"LPT"));
}

const char* windowsNameProblem(std::wstring_view name)
{
    if (name.empty())
        return "empty name";
    for (wchar_t c : name) {
        if (c == L':')
            return "':' in the name (Windows reads it as a stream of a file)";
        if (c < 0x20 || std::wstring_view(L"<>\"|?*").find(c) != std::wstring_view::npos)
            return "a character Windows forbids in names (< > \" | ? * or a control character)";
    }
    // Comes before the device test, so "nul." is reported for its dot. It also refuses "." and
    // "..", which keeps relative steps out of a checked path.
    if (isDotOrBlank(name.back()))
        return "ends in a dot or blank, which Windows drops";
    if (isWindowsDeviceName(name))
        return "a Windows device name (CON, PRN, AUX, NUL, COM1, LPT1, ...)";
    return nullptr;
}

// Meant for relative paths: "C:\game" fails on the colon of its first component, and a leading,
// doubled or final separator fails as an empty name. An empty path fails the same way.
const char* windowsPathProblem(std::wstring_view path)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (const char* problem = windowsNameProblem(path.substr(start, end - start)))
            return problem;
        if (end == path.size())
            return nullptr;
        start = end + 1;
    }
}

std::wstring windowsFileKey(std::wstring_view path)
{
    std::wstring key;
    key.reserve(path.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        key += withoutTrailingDotsAndBlanks(path.substr(start, end - start));
        // "Data/readme. " arrives here as "Data\readme". Upper-casing waits until the whole key is
        // joined, so it runs once per path.
        if (end == path.size())
            return upperCaseAsFileSystems(key);
        key += L'\\';
        start = end + 1;
    }
}

} // namespace orvendal::platform
