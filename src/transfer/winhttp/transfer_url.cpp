/*
 * Splits a URL into scheme, host, port and request target, turns a redirect's Location into a full
 * URL, and escapes the target for sending. The transfer loop parses a URL, requests its target
 * and, on a redirect, resolves the Location against the parsed parts; the result is parsed again
 * on the next round. Resolving therefore only joins text and leaves validation to the parser.
 */
#include "transfer/winhttp/transfer_url.h"

#include <cctype>

namespace orvendal::winhttp {
namespace {

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::uint16_t defaultPort(const std::string& scheme)
{
    return scheme == "http" ? 80 : 443;
}

std::string authorityOf(const TransferUrl& url)
{
    // The parser stores an IPv6 host without its brackets; they go back on here so that its colons
    // are not read as a port separator.
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != defaultPort(url.scheme))
        host += ":" + std::to_string(url.port);
    return host;
}

} // namespace

std::optional<TransferUrl> parseTransferUrl(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    TransferUrl parsed;
    parsed.scheme = lowerCased(url.substr(0, colon));
    for (char c : parsed.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;

    std::string_view rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view target = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view portText;
    if (authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parsed.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
        }
    } else {
        // Without a colon, rfind gives npos and the whole authority becomes the host.
        const std::size_t portColon = authority.rfind(':');
        parsed.host = std::string(authority.substr(0, portColon));
        if (portColon != std::string_view::npos)
            portText = authority.substr(portColon + 1);
    }
    if (parsed.host.empty())
        return std::nullopt;
    parsed.port = defaultPort(parsed.scheme);
    // An empty port, as in "host:", keeps the scheme's default.
    if (!portText.empty()) {
        unsigned long port = 0;
        for (char c : portText) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            port = port * 10 + static_cast<unsigned long>(c - '0');
            // Checked after each digit, so the value stays below 655360 and cannot overflow,
            // however long the text.
            if (port > 65535)
                return std::nullopt;
        }
        if (port == 0)
            return std::nullopt;
        parsed.port = static_cast<std::uint16_t>(port);
    }
    parsed.pathAndQuery = target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
    return parsed;
}

std::string resolveLocation(const TransferUrl& base, std::string_view location)
{
    location = location.substr(0, location.find('#'));
    const std::size_t colon = location.find(':');
    // A colon after the first delimiter belongs to the path or query: "/a?t=1:2" is relative.
    const std::size_t firstDelimiter = location.find_first_of("/?");
    // "scheme:..." before any '/' or '?' is absolute.
    if (colon != std::string_view::npos && (firstDelimiter == std::string_view::npos || colon < firstDelimiter))
        return std::string(location);
    if (location.substr(0, 2) == "//")
        return base.scheme + ":" + std::string(location);
    const std::string origin = base.scheme + "://" + authorityOf(base);
    if (!location.empty() && location.front() == '/')
        return origin + std::string(location);
    const std::string basePath = base.pathAndQuery.substr(0, base.pathAndQuery.find('?'));
    if (location.empty())
        return origin + base.pathAndQuery;
    if (location.front() == '?')
        return origin + basePath + std::string(location);
    // Replaces what follows the last slash of the base path and drops the base query: "/a/b?q"
    // with "c" gives "/a/c".
    return origin + basePath.substr(0, basePath.rfind('/') + 1) + std::string(location);
}

std::wstring requestTarget(std::string_view pathAndQuery)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::wstring target;
    for (unsigned char c : pathAndQuery) {
        // Escapes controls, spaces and non-ASCII bytes, so 0xC3 becomes "%C3". An existing '%'
        // passes unchanged, which keeps escaped text from being escaped twice.
        if (c <= 0x20 || c >= 0x7F) {
            target += L'%';
            target += static_cast<wchar_t>(hex[c >> 4]);
            target += static_cast<wchar_t>(hex[c & 0xF]);
        } else {
            target += static_cast<wchar_t>(c);
        }
    }
    return target;
}

} // namespace orvendal::winhttp
