/*
 * Vets published paths and turns them into URL text or local file names. The two conversions do no
 * vetting of their own, so a path has to pass isSafePublishedPath before localPathOf joins it to
 * the program directory.
 */
#include "patcher/published_path.h"

#include "settings/paths.h"

namespace orvendal {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool keptInUrl(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

bool isSafePublishedPath(std::string_view path)
{
    if (path.empty() || isSeparator(path.front()))
        return false;
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':')
        return false;
    for (unsigned char c : path)
        if (isControl(c))
            return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        std::string_view component = path.substr(start, end - start);
        // A doubled or trailing separator shows up as an empty component: for "data/" the second
        // round starts at 5, the path's size, and the path is refused.
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

std::string encodeUrlPath(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    // Unsigned matters for the shift below: byte 0xE9 gives indexes 14 and 9, hence "%E9", while a
    // negative char would index before hex.
    for (unsigned char c : path) {
        if (keptInUrl(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

std::wstring localPathOf(std::wstring_view programDirectory, std::string_view path)
{
    std::wstring local(programDirectory);
    local += L'\\';
    local += toWide(path);
    return local;
}

} // namespace orvendal
