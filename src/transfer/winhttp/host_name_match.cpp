/*
 * Decides whether a certificate's names cover a host. The host is first tried as an IP address,
 * whose bytes are compared with the IP entries alone. Otherwise both sides are brought to one
 * spelling and compared as DNS names, with the common name as a last resort.
 */
#include "transfer/winhttp/host_name_match.h"

#include "transfer/winhttp/public_suffixes.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace orvendal::winhttp {
namespace {

// Lower-case ASCII, without one trailing dot.
std::string comparable(std::string_view name)
{
    if (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    std::string text(name);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Expects `host` to have been through comparable() already; only the certificate's side is
// normalised here.
bool dnsNameMatches(std::string_view presented, const std::string& host)
{
    const std::string pattern = comparable(presented);
    if (pattern.empty() || host.empty())
        return false;
    if (pattern.substr(0, 2) != "*.")
        return pattern == host;
    const std::string_view suffix = std::string_view(pattern).substr(2);
    if (isPublicSuffix(suffix))
        return false;
    // Only the first label is cut: for "*.example.com", "a.example.com" leaves "example.com" and
    // matches, while "a.b.example.com" leaves "b.example.com" and does not.
    const std::size_t dot = host.find('.');
    return dot != std::string::npos && dot > 0 && std::string_view(host).substr(dot + 1) == suffix;
}

} // namespace

std::string ipAddressBytes(std::string_view host)
{
    const std::string text(host);
    in_addr v4{};
    // The bytes are in network order, as in a certificate's IP entries, so namesHost can compare
    // them directly.
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
    return {};
}

bool namesHost(const CertificateNames& names, std::string_view host)
{
    const std::string address = ipAddressBytes(host);
    if (!address.empty()) {
        for (const std::string& entry : names.ipAddresses)
            if (entry == address)
                return true;
        return false;
    }
    const std::string wanted = comparable(host);
    for (const std::string& entry : names.dnsNames)
        if (dnsNameMatches(entry, wanted))
            return true;
    if (!names.dnsNames.empty() || !names.ipAddresses.empty() || names.commonNames.empty())
        return false;
    return dnsNameMatches(names.commonNames.back(), wanted);
}

} // namespace orvendal::winhttp
