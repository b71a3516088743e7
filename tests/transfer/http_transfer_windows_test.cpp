// WinHTTP's side of transfers: a destination held by another program, and
// the URLs it takes apart and follows itself.

#include "transfer/http_transfer.h"

#include "transfer/http_transfer_fixture.h"
#include "transfer/winhttp/transfer_url.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace orvendal {
namespace {

using namespace transfer_test;

TEST_F(HttpTransferTest, DestinationHeldByAnotherProgramFailsLocallyWithoutABox)
{
    const std::string url = nginx_->baseUrl() + "/patch/latest.txt";
    const auto path = downloads_.write("in use.gz", "held");
    HANDLE held = ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    nginx_->clearRequests();
    std::atomic<std::int64_t> current{0};
    TransferResult result = downloadBinaryFile(url, path.wstring(), &current, nullptr, trusting());
    ::CloseHandle(held);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(test::readFile(path), "held");
    EXPECT_EQ(nginx_->requestCount("/patch/latest.txt"), 0) << "a local failure must not reach the server";
}

TEST(TransferUrl, TakesHttpsUrlsApart)
{
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"https://patch1.localhost:8443/patch/latest.txt", true, "https", "patch1.localhost", 8443, "/patch/latest.txt"},
        {"HTTPS://Example.org/a?b=c#part", true, "https", "Example.org", 443, "/a?b=c"},
        {"https://example.org", true, "https", "example.org", 443, "/"},
        {"https://example.org?x", true, "https", "example.org", 443, "/?x"},
        {"https://[::1]:99/x", true, "https", "::1", 99, "/x"},
        {"http://example.org/x", true, "http", "example.org", 80, "/x"},
        {"https://user:secret@example.org/x", false, "", "", 0, ""},
        {"https://example.org:0/x", false, "", "", 0, ""},
        {"https://example.org:65536/x", false, "", "", 0, ""},
        {"https://example.org:8a/x", false, "", "", 0, ""},
        {"https:///x", false, "", "", 0, ""},
        {"/patch/latest.txt", false, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        auto parsed = winhttp::parseTransferUrl(c.url);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.url;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->scheme, c.scheme) << c.url;
        EXPECT_EQ(parsed->host, c.host) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->pathAndQuery, c.target) << c.url;
    }
}

TEST(TransferUrl, LocationsResolveAgainstTheUrlTheyCameFrom)
{
    const auto base = *winhttp::parseTransferUrl("https://patch1.localhost:8443/patch/5/files/a.dat.gz?x=1");
    struct Case {
        const char* location;
        const char* resolved;
    };
    const Case cases[] = {
        {"https://mirror.example/patch/a", "https://mirror.example/patch/a"},
        {"http://mirror.example/patch/a", "http://mirror.example/patch/a"},
        {"//mirror.example/a", "https://mirror.example/a"},
        {"/other/b.gz", "https://patch1.localhost:8443/other/b.gz"},
        {"b.dat.gz", "https://patch1.localhost:8443/patch/5/files/b.dat.gz"},
        {"../c.gz", "https://patch1.localhost:8443/patch/5/files/../c.gz"},
        {"?y=2", "https://patch1.localhost:8443/patch/5/files/a.dat.gz?y=2"},
        {"b.gz#part", "https://patch1.localhost:8443/patch/5/files/b.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(winhttp::resolveLocation(base, c.location), c.resolved) << c.location;
    const auto defaultPort = *winhttp::parseTransferUrl("https://example.org/a/b");
    EXPECT_EQ(winhttp::resolveLocation(defaultPort, "/c"), "https://example.org/c");
}

TEST(TransferUrl, RequestTargetKeepsTheBytesOfTheUrl)
{
    EXPECT_EQ(winhttp::requestTarget("/patch/3/files/a%20b%E9.gz?x=1"), L"/patch/3/files/a%20b%E9.gz?x=1");
    EXPECT_EQ(winhttp::requestTarget("/a b\xE9\x01"), L"/a%20b%E9%01");
}

} // namespace
} // namespace orvendal
