// How the Windows launcher matches a certificate's names to the host it asked
// for: as RFC 6125 and libcurl do. Server-level cases (an address, a wildcard
// over localhost, the common name) run against nginx in
// server_certificate_test.cpp on both systems.

#include "transfer/winhttp/host_name_match.h"
#include "transfer/winhttp/public_suffixes.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

using winhttp::CertificateNames;

TEST(HostNameMatch, DnsNamesAndWildcards)
{
    const struct {
        const char* presented;
        const char* host;
        bool match;
    } cases[] = {
        {"patch1.example.org", "patch1.example.org", true},
        {"Patch1.Example.ORG", "patch1.example.org", true},
        {"patch1.example.org.", "patch1.example.org", true},
        {"patch1.example.org", "PATCH1.example.org.", true},
        {"*.example.org", "patch1.example.org", true},
        {"*.example.org", "example.org", false},          // exactly one label
        {"*.example.org", "a.patch1.example.org", false},
        {"*.example.org", ".example.org", false},
        {"f*.example.org", "foo.example.org", false},     // only a whole left-most label
        {"a.*.example.org", "a.b.example.org", false},
        {"*", "localhost", false},
        {"*.localhost", "patch1.localhost", false},       // a single label
        {"*.org", "example.org", false},
        {"*.co.uk", "example.co.uk", false},              // a public suffix
        {"*.example.co.uk", "www.example.co.uk", true},
        {"*.ck", "x.ck", false},
        {"*.x.ck", "a.x.ck", false},                      // x.ck is public under *.ck
        {"*.www.ck", "a.www.ck", true},                   // www.ck is not (!www.ck)
        {"127.0.0.1", "127.0.0.1", false},                // an address needs an address entry
    };
    for (const auto& c : cases) {
        CertificateNames names;
        names.dnsNames = {c.presented};
        EXPECT_EQ(winhttp::namesHost(names, c.host), c.match) << c.presented << " for " << c.host;
    }
}

TEST(HostNameMatch, AddressesAndCommonNames)
{
    CertificateNames addresses;
    addresses.ipAddresses = {winhttp::ipAddressBytes("127.0.0.1"), winhttp::ipAddressBytes("::1")};
    addresses.commonNames = {"localhost"};
    EXPECT_TRUE(winhttp::namesHost(addresses, "127.0.0.1"));
    EXPECT_TRUE(winhttp::namesHost(addresses, "0:0::1"));
    EXPECT_FALSE(winhttp::namesHost(addresses, "127.0.0.2"));
    EXPECT_FALSE(winhttp::namesHost(addresses, "localhost")) << "the common name with alternative names";

    CertificateNames commonOnly;
    commonOnly.commonNames = {"patch1.example.org"};
    EXPECT_TRUE(winhttp::namesHost(commonOnly, "Patch1.example.org"));
    commonOnly.commonNames = {"127.0.0.1"};
    EXPECT_FALSE(winhttp::namesHost(commonOnly, "127.0.0.1")) << "an address by a common name";

    EXPECT_EQ(winhttp::ipAddressBytes("127.0.0.1").size(), 4u);
    EXPECT_EQ(winhttp::ipAddressBytes("::1").size(), 16u);
    EXPECT_EQ(winhttp::ipAddressBytes("127.1"), "");
    EXPECT_EQ(winhttp::ipAddressBytes("localhost"), "");
}

TEST(PublicSuffixes, IcannRulesAndSingleLabels)
{
    EXPECT_TRUE(winhttp::isPublicSuffix("localhost"));
    EXPECT_TRUE(winhttp::isPublicSuffix("com"));
    EXPECT_TRUE(winhttp::isPublicSuffix("co.uk"));
    EXPECT_TRUE(winhttp::isPublicSuffix("xn--p1ai"));
    EXPECT_TRUE(winhttp::isPublicSuffix("anything.ck"));
    EXPECT_FALSE(winhttp::isPublicSuffix("www.ck"));
    EXPECT_FALSE(winhttp::isPublicSuffix("example.org"));
    EXPECT_FALSE(winhttp::isPublicSuffix("example.co.uk"));
}

} // namespace
} // namespace orvendal
