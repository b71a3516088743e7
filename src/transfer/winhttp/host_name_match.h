#pragma once
// Whether a server certificate names the host a transfer asked for, matched
// as RFC 6125 and libcurl (the Linux launcher's transfer library) match
// names, so that both launchers accept and refuse the same certificates.
// Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace orvendal::winhttp {

// The names a certificate gives for its server.
struct CertificateNames {
    std::vector<std::string> dnsNames;    // subject alternative names of type DNS, as written
    std::vector<std::string> ipAddresses; // those of type IP: 4 or 16 bytes each
    std::vector<std::string> commonNames; // the subject's common names, in order (Windows reads the first)
};

// Whether `names` name `host` (from the URL: a DNS name, or an IPv4 or IPv6
// address without brackets):
// - an address only by an IP address entry holding the same address;
// - a DNS name by a DNS entry equal to it without regard to ASCII letter
//   case and a trailing dot, where a left-most label "*" stands for exactly
//   one label, but never over a public suffix or a single label ("*.com",
//   "*.co.uk", "*.localhost" name nothing); "*" anywhere else, or as part of a
//   label, is no wildcard;
// - by the last common name, matched like a DNS entry, only when the
//   certificate has no DNS or IP address entry, and never for an address.
bool namesHost(const CertificateNames& names, std::string_view host);

// The 4 or 16 bytes of `host` when it is an IPv4 address in dotted decimal
// or an IPv6 address; empty when it is neither.
std::string ipAddressBytes(std::string_view host);

} // namespace orvendal::winhttp
