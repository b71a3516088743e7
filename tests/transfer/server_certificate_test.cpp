// Which server certificates a transfer accepts, beyond trust in their root:
// the host names they give and the purposes of every certificate in their
// chain. Both launchers judge alike: the same cases, the same answers on
// Linux (libcurl and OpenSSL) and on Windows (our own check under WinHTTP).

#include "transfer/http_transfer_fixture.h"

namespace orvendal {
namespace {

using namespace transfer_test;

class ServerCertificateTest : public HttpTransferTest {
protected:
    std::string url(const char* certificateCase, const char* host) const
    {
        return "https://" + std::string(host) + ":" +
               std::to_string(servers_->byCertificateCase.at(certificateCase)->port()) + "/patch/latest.txt";
    }
};

TEST_F(ServerCertificateTest, HostNamesMatchAsRfc6125AndLibcurlMatchThem)
{
    const struct {
        const char* certificate;
        const char* host;
        bool accepted;
    } cases[] = {
        // An address is named by an IP address entry, never by a DNS entry.
        {"ip-only", "127.0.0.1", true},
        {"ip-as-dns-name", "127.0.0.1", false},
        {"ip-only", "localhost", false},
        // A wildcard never stands for a single-label (or public) suffix.
        {"wildcard-over-localhost", "patch1.localhost", false},
        // The common name counts only without alternative names.
        {"cn-only", "localhost", true},
        {"cn-beside-other-names", "localhost", false},
    };
    for (const auto& c : cases) {
        std::string body;
        boxes_.clear();
        const TransferResult result = getRemoteTextFile(url(c.certificate, c.host), &body, trusting());
        EXPECT_EQ(result.ok, c.accepted) << c.certificate << " for " << c.host;
        EXPECT_EQ(result.kind, c.accepted ? TransferFailureKind::None : TransferFailureKind::Tls)
            << c.certificate << " for " << c.host;
    }
}

TEST_F(ServerCertificateTest, EveryCertificateInTheChainMustServeServers)
{
#ifdef _WIN32
    // Any purpose includes serving, as RFC 5280 and the Windows chain engine
    // read it; OpenSSL asks for server authentication by name.
    constexpr bool anyPurposeServes = true;
#else
    constexpr bool anyPurposeServes = false;
#endif
    const struct {
        const char* certificate;
        bool accepted;
    } cases[] = {
        {"client-auth-intermediate", false},
        {"server-auth-intermediate", true},
        {"any-purpose-intermediate", anyPurposeServes},
    };
    for (const auto& c : cases) {
        std::string body;
        const TransferResult result = getRemoteTextFile(url(c.certificate, "localhost"), &body, trusting());
        EXPECT_EQ(result.ok, c.accepted) << c.certificate;
        if (c.accepted)
            EXPECT_EQ(body, "[general]\nversion=3\n") << c.certificate;
    }
}

} // namespace
} // namespace orvendal
