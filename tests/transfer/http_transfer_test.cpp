// Transfers against real servers on loopback: nginx over TLS for a release
// tree, and the fault server for what nginx will not do on demand. The
// Windows test suite runs these tests against WinHTTP under Wine, with the
// servers on the Linux side.

#include "transfer/http_transfer.h"

#include "support/loopback_port.h"
#include "transfer/http_transfer_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace orvendal {
namespace {

using namespace std::chrono_literals;
using namespace transfer_test;
using test::TempDir;

// The protocol a session speaks with the test nginx, which offers HTTP/2:
// Wine's WinHTTP speaks only HTTP/1.1 (Windows' own takes HTTP/2 when the
// system has it).
#ifdef _WIN32
constexpr const char* sessionProtocol = "HTTP/1.1";
constexpr bool sessionMultiplexes = false;
#else
constexpr const char* sessionProtocol = "HTTP/2.0";
constexpr bool sessionMultiplexes = true;
#endif

// Each case runs twice through transfer(), once into a string and once into a file that is read
// back, and both results must equal the same expected bytes. Together the cases cover NUL bytes,
// an empty body, a body of more than 3 MiB, another host name and percent-encoded names.
TEST_F(HttpTransferTest, DocumentsAndFilesArriveByteForByte)
{
    const std::string big = bytePattern(3 * 1024 * 1024 + 17);
    struct Case {
        std::string url;
        std::string expected;
    };
    // The NUL case needs its explicit length of 7: built from the bare literal, the string would
    // end at the leading NUL and expect an empty body.
    const Case cases[] = {
        {nginx_->baseUrl() + "/patch/latest.txt", "[general]\nversion=3\n"},
        {nginx_->baseUrl() + "/patch/nul.bin", std::string("\0a\0\0b\xff\0", 7)},
        {nginx_->baseUrl() + "/patch/empty.txt", ""},
        {nginx_->baseUrl() + "/patch/big.bin", big},
        {nginx_->baseUrl("patch1.localhost") + "/patch/latest.txt", "[general]\nversion=3\n"},
#ifndef _WIN32
        // Wine's TLS refuses a handshake with a host given as an address.
        {nginx_->baseUrl("127.0.0.1") + "/patch/latest.txt", "[general]\nversion=3\n"},
#endif
        {nginx_->baseUrl() + "/patch/3/files/dir%20with%20space/%E9%20latin.txt.gz", "latin-1 name"},
        {nginx_->baseUrl() + "/patch/3/files/dir%20with%20space/%C3%A9%20utf.txt.gz", "utf-8 name"},
    };
    for (const auto& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(c.url + (operation == Operation::Text ? " (text)" : " (file)"));
            // Whatever was there before is replaced, not appended to.
            test::writeFile(downloads_.path() / "out.bin", std::string(10000, 'x'));
            // The old file is longer than the short documents, so a missing truncation shows in
            // the size: the 20 bytes of latest.txt would be followed by 9980 old ones.
            Outcome outcome = transfer(operation, c.url, trusting());
            EXPECT_TRUE(outcome.ok);
            EXPECT_FALSE(outcome.failedLocally);
            EXPECT_EQ(outcome.body.size(), c.expected.size());
            // A plain bool, because EXPECT_EQ would print both bodies on a mismatch, here up to 3
            // MiB each.
            EXPECT_TRUE(outcome.body == c.expected);
        }
    }
    EXPECT_TRUE(boxes_.boxes().empty());
    // Two requests, one for each operation. The recorded path is the decoded one, so %E9 must
    // arrive as a single byte and %C3%A9 as two; a client that converted names to one encoding
    // would ask for the wrong file.
    EXPECT_EQ(nginx_->requestCount("/patch/3/files/dir with space/\xE9 latin.txt.gz"), 2);
    EXPECT_EQ(nginx_->requestCount("/patch/3/files/dir with space/\xC3\xA9 utf.txt.gz"), 2);
}

TEST_F(HttpTransferTest, CountersFollowTheBytesOfTheTransfer)
{
    const std::string url = nginx_->baseUrl() + "/patch/big.bin";
    const std::int32_t size = 3 * 1024 * 1024 + 17;
    struct Case {
        bool withCurrent;
        bool withTotal;
    };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.withCurrent ? "current" : "no current") + (c.withTotal ? ", total" : ", no total"));
        // The starting values tell setting from adding. The current counter is set: from -1 it
        // ends at 3145745, where adding would give 3145744. The total is added to: from 500 it
        // ends at 3146245. A counter whose pointer is not passed must keep its starting value.
        std::atomic<std::int64_t> current{-1};
        std::atomic<std::int64_t> total{500};
        ASSERT_TRUE(downloadBinaryFile(url, destination(), c.withCurrent ? &current : nullptr,
                                       c.withTotal ? &total : nullptr, trusting()));
        EXPECT_EQ(current.load(), c.withCurrent ? size : -1);
        EXPECT_EQ(total.load(), c.withTotal ? 500 + size : 500);
    }
}

TEST_F(HttpTransferTest, RedirectsAreFollowedAndTheFinalStatusDecides)
{
    const std::string fiveThousand = faults_->url("/redirect?to=%2Fbytes%3Fsize%3D5000");
    const std::string crossHost =
        faults_->url("/redirect?code=301&to=" + nginx_->baseUrl("patch1.localhost") + "%2Fpatch%2Flatest.txt");
    const std::string toMissing = faults_->url("/redirect?to=%2Fstatus%2F404");
    for (Operation operation : bothOperations) {
        SCOPED_TRACE(operation == Operation::Text ? "text" : "file");
        boxes_.clear();
        Outcome outcome = transfer(operation, fiveThousand, trusting());
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.body == bytePattern(5000));

        outcome = transfer(operation, crossHost, trusting());
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.body, "[general]\nversion=3\n");
        EXPECT_TRUE(boxes_.boxes().empty());

        outcome = transfer(operation, toMissing, trusting());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.body, operation == Operation::Text ? "status 404\n" : "");
        EXPECT_EQ(outcome.result.operation, operationOf(operation));
        EXPECT_EQ(outcome.result.kind, TransferFailureKind::HttpStatus);
        EXPECT_EQ(outcome.result.failure, failureText(toMissing, "No error", 404));
    }

    // Only the final body is counted, never the redirect's own.
    std::atomic<std::int64_t> current{0};
    std::atomic<std::int64_t> total{1000};
    ASSERT_TRUE(downloadBinaryFile(fiveThousand, destination(), &current, &total, trusting()));
    EXPECT_EQ(current.load(), 5000);
    EXPECT_EQ(total.load(), 6000);
}

// A document keeps the error page; a file takes nothing but the listed body,
// so that a copy to be continued is never spoilt by one.
TEST_F(HttpTransferTest, ErrorStatusesFailAndOnlyDocumentsKeepTheirBody)
{
    struct Case {
        std::string url;
        long status;
        std::string body; // empty: any page naming the status
    };
    const Case cases[] = {
        {faults_->url("/status/404?body=no%20such%20file%00here"), 404, std::string("no such file\0here", 17)},
        {faults_->url("/status/500"), 500, "status 500\n"},
        {faults_->url("/status/204"), 204, ""},
        {faults_->url("/status/206?body=partial"), 206, "partial"},
        {nginx_->baseUrl() + "/patch/missing.txt", 404, {}},
    };
    for (const auto& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(c.url + (operation == Operation::Text ? " (text)" : " (file)"));
            boxes_.clear();
            Outcome outcome = transfer(operation, c.url, trusting());
            EXPECT_FALSE(outcome.ok);
            EXPECT_FALSE(outcome.failedLocally);
            if (operation == Operation::Binary)
                EXPECT_EQ(outcome.body, "");
            else if (c.url.find("/status/") != std::string::npos)
                EXPECT_TRUE(outcome.body == c.body) << outcome.body;
            else
                EXPECT_NE(outcome.body.find(std::to_string(c.status)), std::string::npos) << outcome.body;
            EXPECT_EQ(outcome.result.operation, operationOf(operation));
            EXPECT_EQ(outcome.result.kind, TransferFailureKind::HttpStatus);
            EXPECT_EQ(curlPartOf(outcome.result, c.url, c.status), "No error");
        }
    }
}

// Each class of failure on the way comes back as its kind, with the URL, the
// status and the library's own message, and shows nothing.
TEST_F(HttpTransferTest, NetworkFailuresComeBackAsTheirKindWithTheLibrarysMessage)
{
    test::ClosedLoopbackPort closed;
    const auto port = std::to_string(closed.port());
    TransferOptions noExtraCa = trusting();
    noExtraCa.extraCaBundle.clear();
    TransferOptions brokenBundle = trusting();
    brokenBundle.extraCaBundle = "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n";
    TransferOptions shortStall = trusting();
    shortStall.stallLimitMs = 1000;

    using Kind = TransferFailureKind;
    struct Case {
        const char* name;
        std::string url;
        TransferOptions options;
        Kind kind;
        long status;
        std::string partialBody = {};
    };
    const Case cases[] = {
        {"nothing listens", "https://127.0.0.1:" + port + "/patch/latest.txt", trusting(), Kind::Unreachable, 0},
        {"certificate from an unknown CA", untrustedNginx_->baseUrl() + "/patch/latest.txt", trusting(), Kind::Tls, 0},
        {"certificate for another host", wrongHostNginx_->baseUrl() + "/patch/latest.txt", trusting(), Kind::Tls, 0},
        {"certificate from a CA posing as the demo CA", impostorNginx_->baseUrl() + "/patch/latest.txt", trusting(),
         Kind::Tls, 0},
        {"demo CA not given", nginx_->baseUrl() + "/patch/latest.txt", noExtraCa, Kind::Tls, 0},
        {"unreadable extra CA bundle", nginx_->baseUrl() + "/patch/latest.txt", brokenBundle, Kind::Tls, 0},
        {"plain http", "http://localhost:" + std::to_string(faults_->port()) + "/bytes?size=10", trusting(),
         Kind::Refused, 0},
        {"redirect to plain http",
         faults_->url("/redirect?to=http%3A%2F%2Flocalhost%3A" + std::to_string(faults_->port()) +
                      "%2Fbytes%3Fsize%3D10"),
         trusting(), Kind::Refused, 302},
        {"redirect loop", faults_->url("/loop"), trusting(), Kind::Refused, 302},
        {"connection closed mid-body", faults_->url("/close-mid-body?bytes=1000"), trusting(), Kind::Unreachable, 200,
         bytePattern(1000)},
        {"nothing at all arrives", faults_->url("/stall?headers=0"), shortStall, Kind::TimedOut, 0},
    };
    for (const auto& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(std::string(c.name) + (operation == Operation::Text ? " (text)" : " (file)"));
            boxes_.clear();
            Outcome outcome = transfer(operation, c.url, c.options);
            EXPECT_FALSE(outcome.ok);
            EXPECT_FALSE(outcome.failedLocally);
            // What arrived stays; the caller treats it as absent.
            EXPECT_TRUE(outcome.body == c.partialBody) << outcome.body.size() << " bytes";
            EXPECT_EQ(outcome.result.operation, operationOf(operation));
            EXPECT_EQ(outcome.result.kind, c.kind) << outcome.result.message;
            std::string curlPart = curlPartOf(outcome.result, c.url, c.status);
            EXPECT_FALSE(curlPart.empty());
            EXPECT_NE(curlPart, "No error");
        }
    }
}

TEST_F(HttpTransferTest, EndlessDocumentStopsAtTheCap)
{
    struct Case {
        std::string url;
        std::size_t cap;
        bool ok;
    };
    const Case cases[] = {
        {faults_->url("/endless"), 1024 * 1024, false},
        {faults_->url("/bytes?size=4096"), 4096, true},
        {faults_->url("/bytes?size=4096"), 4095, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " with a cap of " + std::to_string(c.cap));
        boxes_.clear();
        TransferOptions options = trusting();
        options.maxDocumentBytes = c.cap;
        std::string body;
        const TransferResult result = getRemoteTextFile(c.url, &body, options);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_LE(body.size(), c.cap);
        if (!c.ok) {
            EXPECT_EQ(result.kind, TransferFailureKind::OverLimit);
            EXPECT_NE(curlPartOf(result, c.url, 200), "No error");
        }
    }
}

TEST_F(HttpTransferTest, SilenceLongerThanTheLimitFailsButASlowDripDoesNot)
{
    TransferOptions options = trusting();
    options.stallLimitMs = 1000;
    struct Case {
        std::string url;
        long status;
    };
    const Case stalls[] = {
        {faults_->url("/stall"), 200},           // headers, then nothing
        {faults_->url("/stall?headers=0"), 0},   // nothing at all
    };
    for (const auto& c : stalls) {
        SCOPED_TRACE(c.url);
        boxes_.clear();
        auto started = std::chrono::steady_clock::now();
        std::string body;
        const TransferResult result = getRemoteTextFile(c.url, &body, options);
        EXPECT_FALSE(result);
        auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, 1000ms);
        EXPECT_LT(waited, 20s);
        EXPECT_EQ(result.kind, TransferFailureKind::TimedOut);
        EXPECT_NE(curlPartOf(result, c.url, c.status), "No error");
    }

    // One byte every 400 ms stays well inside a 1 s limit for 3.2 s in all;
    // the counter moves while the transfer runs.
    const std::string drip = faults_->url("/drip?interval_ms=400&bytes=8");
    boxes_.clear();
    std::atomic<std::int64_t> current{0};
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = downloadBinaryFile(drip, destination(), &current, nullptr, options).ok;
        done = true;
    });
    std::vector<std::int32_t> seen;
    while (!done) {
        std::int32_t value = current.load();
        if (seen.empty() || seen.back() != value)
            seen.push_back(value);
        std::this_thread::sleep_for(20ms);
    }
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(test::readFile(downloads_.path() / "out.bin"), "abcdefgh");
    EXPECT_GE(seen.size(), 4u) << "the counter was not published while the transfer ran";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(HttpTransferTest, MissingDirectoriesAreCreated)
{
    // Mixes both separators and puts spaces into the names: each backslash and the slash must
    // separate directories, on Linux too, which makes three levels that do not exist yet.
    const std::wstring path = downloads_.wide() + L"\\new dir/deeper\\still deeper\\file.bin";
    std::atomic<std::int64_t> current{0};
    ASSERT_TRUE(downloadBinaryFile(nginx_->baseUrl() + "/patch/latest.txt", path, &current, nullptr, trusting()));
    EXPECT_EQ(test::readFile(downloads_.path() / "new dir/deeper/still deeper/file.bin"), "[general]\nversion=3\n");
}

TEST_F(HttpTransferTest, UnusableDestinationsFailLocallyWithoutABox)
{
    const std::string url = nginx_->baseUrl() + "/patch/empty.txt";
    nginx_->clearRequests();

    // A directory where the file should be.
    std::filesystem::create_directories(downloads_.path() / "taken");
    std::atomic<std::int64_t> current{0};
    TransferResult result = downloadBinaryFile(url, downloads_.wide() + L"\\taken", &current, nullptr, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_TRUE(std::filesystem::is_directory(downloads_.path() / "taken"));

    // No buffer to fetch into.
    result = getRemoteTextFile(url, nullptr, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_EQ(result.kind, TransferFailureKind::Local);

    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(nginx_->requestCount("/patch/empty.txt"), 0) << "a local failure must not reach the server";

    // Success and network failures are never local.
    std::string body;
    result = getRemoteTextFile(url, &body, trusting());
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.failedLocally);
    result = getRemoteTextFile(faults_->url("/status/500"), &body, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.failedLocally);
}

TEST_F(HttpTransferTest, DigestTakenWhileReceivingMatchesTheFileWritten)
{
    struct Case {
        std::string url;
        bool ok;
    };
    const Case cases[] = {
        {nginx_->baseUrl() + "/patch/empty.txt", true},
        {nginx_->baseUrl() + "/patch/nul.bin", true},
        {nginx_->baseUrl() + "/patch/big.bin", true},
        // Only the final response's body is written, and only it is hashed.
        {faults_->url("/redirect?to=%2Fbytes%3Fsize%3D70000"), true},
        {faults_->url("/status/404"), false},
        {faults_->url("/close-mid-body?bytes=5000"), false},
    };
    // The digest is compared with one taken from the finished file by sha256Reference(), so the
    // bytes hashed and the bytes written must be the same ones. For the redirect these are the
    // 70000 bytes of the final body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        DownloadRequest request;
        request.sha256 = true;
        TransferResult result = downloadBinaryFile(c.url, destination(), request, trusting());
        EXPECT_EQ(result.ok, c.ok);
        // An empty file has a digest too, so the first case must not give an empty string. That
        // value is left for "no digest": a failed transfer gives it even when 5000 bytes had
        // arrived, and so does a request that did not ask for one.
        if (c.ok)
            EXPECT_EQ(result.sha256, sha256Reference(downloads_.path() / "out.bin"));
        else
            EXPECT_EQ(result.sha256, "");
    }
    // Not asked for, not computed.
    TransferResult plain = downloadBinaryFile(nginx_->baseUrl() + "/patch/nul.bin", destination(), {}, trusting());
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(plain.sha256, "");
}

// For its life, writes of this process to regular files past `bytes` fail
// (EFBIG) on Linux; nothing elsewhere.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ is what turns a write past the limit into an error the transfer can report;
    // by default the signal ends the process.
    explicit FileSizeLimit([[maybe_unused]] std::int64_t bytes)
    {
#ifndef _WIN32
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Starts from the saved limits so that the hard limit stays as it was. Only the soft one
        // is lowered, which an ordinary user may raise again up to the hard limit, as the
        // destructor does.
        rlimit limited = saved_;
        limited.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
#endif
    }
    ~FileSizeLimit()
    {
#ifndef _WIN32
        ::setrlimit(RLIMIT_FSIZE, &saved_);
#endif
    }
    // Not copyable, since the destructor of a copy would lift the limit while the original still
    // counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
#ifndef _WIN32
    rlimit saved_{};
#endif
};

// A server that sends more than the list vouches for, up to a body without end,
// is cut off at the limit: nothing beyond it reaches the disk or the progress
// bars, the partial file goes, and the failure is a transfer failure like any
// other.
TEST_F(HttpTransferTest, DownloadLongerThanItsLimitStopsThereAndLeavesNothing)
{
    struct Case {
        std::string url;
        std::int64_t limit;
        bool ok;
    };
    const Case cases[] = {
        {faults_->url("/endless"), 100000, false},
        {faults_->url("/endless"), 0, false},
        {nginx_->baseUrl() + "/patch/big.bin", 1024 * 1024, false}, // length announced
        {faults_->url("/bytes?size=4096"), 4095, false},
        {faults_->url("/bytes?size=4096"), 4096, true},
        {nginx_->baseUrl() + "/patch/empty.txt", 0, true},
    };
    const auto path = downloads_.path() / "out.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " limited to " + std::to_string(c.limit));
        boxes_.clear();
        test::writeFile(path, "old");
        std::atomic<std::int64_t> current{0};
        const std::int64_t before = 1000; // other transfers' bytes in the phase
        std::atomic<std::int64_t> total{before};
        DownloadRequest request;
        request.currentBytes = &current;
        request.runningTotal = &total;
        request.maxBytes = c.limit;
        request.sha256 = true;

        // On Linux the system itself refuses any write past the limit (and
        // the transfer would then fail on this computer, which the checks
        // below catch): nothing beyond the limit can reach the disk unseen.
        const auto started = std::chrono::steady_clock::now();
        TransferResult result;
        {
            const FileSizeLimit limit(c.limit);
            result = downloadBinaryFile(c.url, destination(), request, trusting());
        }
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(result.ok, c.ok);
        EXPECT_FALSE(result.failedLocally);
        EXPECT_LT(took, 20s) << "an endless body must end at the limit, not at the server's leisure";
        // The block that would have passed the limit was refused, not counted.
        EXPECT_LE(current.load(), c.limit);
        EXPECT_EQ(total.load() - before, current.load());
        if (c.ok) {
            EXPECT_EQ(test::readFile(path).size(), static_cast<std::size_t>(c.limit));
            EXPECT_EQ(result.sha256, sha256Reference(path));
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(result.operation, TransferOperation::Download);
            EXPECT_EQ(result.kind, TransferFailureKind::OverLimit);
            EXPECT_EQ(curlPartOf(result, c.url, 200),
                      "The response is larger than the " + std::to_string(c.limit) + " bytes expected");
        }
    }
}

// The limit is that of the body asked for: an error page longer than it fails
// by its status like any error page, never as a body over its size (a small
// file's 21 bytes against a 404 page); a document keeps the page's start.
TEST_F(HttpTransferTest, AnErrorPageLongerThanTheLimitFailsByItsStatus)
{
    const std::string page(300, 'p');
    struct Case {
        std::string url;
        long status;
    };
    const Case cases[] = {
        {faults_->url("/status/404?body=" + page), 404},
        {faults_->url("/status/503?body=" + page), 503},
        {nginx_->baseUrl() + "/patch/missing.txt", 404},
    };
    const std::int64_t limit = 21;
    for (const Case& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(c.url + (operation == Operation::Text ? " (text)" : " (file)"));
            boxes_.clear();
            TransferRequest request;
            request.maxBytes = limit;
            std::string body;
            const TransferResult result = operation == Operation::Text
                                              ? getRemoteTextFile(c.url, &body, request, trusting())
                                              : downloadBinaryFile(c.url, destination(), request, trusting());
            EXPECT_FALSE(result.ok);
            EXPECT_FALSE(result.failedLocally);
            if (operation == Operation::Text) {
                EXPECT_EQ(body.size(), static_cast<std::size_t>(limit));
                if (c.url.find("/status/") != std::string::npos) {
                    EXPECT_EQ(body, page.substr(0, limit));
                }
            }
            EXPECT_EQ(result.kind, TransferFailureKind::HttpStatus);
            EXPECT_EQ(result.failure, failureText(c.url, "No error", c.status));
        }
    }
}

// One session keeps one connection (and its TLS session) for transfer after
// transfer, over HTTP/2 where the server offers it; without a session every
// transfer opens its own.
TEST_F(HttpTransferTest, SessionReusesOneConnectionForSuccessiveTransfers)
{
    const std::string base = nginx_->baseUrl();
    for (bool withSession : {true, false}) {
        SCOPED_TRACE(withSession ? "with a session" : "without a session");
        nginx_->clearRequests();
        // A new session for each round, so no connection is carried over. In the second round it
        // exists but is not handed to the options.
        TransferSession session;
        TransferOptions options = trusting();
        options.session = withSession ? &session : nullptr;
        for (int i = 0; i < 6; ++i) {
            std::string body;
            EXPECT_TRUE(getRemoteTextFile(base + "/patch/latest.txt", &body, options).ok);
            EXPECT_EQ(body, "[general]\nversion=3\n");
            std::atomic<std::int64_t> current{0};
            EXPECT_TRUE(downloadBinaryFile(base + "/patch/nul.bin", destination(), &current, nullptr, options).ok);
        }
        // A failed request does not spoil the connection for the next one.
        std::string body;
        // The 404 page is read to its end like any body, which leaves the connection usable for
        // the request that follows.
        EXPECT_FALSE(getRemoteTextFile(base + "/patch/missing.txt", &body, options).ok);
        EXPECT_TRUE(getRemoteTextFile(base + "/patch/latest.txt", &body, options).ok);

        auto requests = nginx_->requests();
        // Six rounds of two transfers, then the missing file and one more document: 6 * 2 + 2 =
        // 14. Without a session that is also the number of connections.
        ASSERT_EQ(requests.size(), 14u);
        for (const auto& request : requests)
            EXPECT_EQ(request.protocol, sessionProtocol) << request.path;
        EXPECT_EQ(nginx_->connectionCount(), withSession ? 1 : 14);
    }
}

// Threads transferring through one session at once each get their own
// connection from it and their own results; the session keeps no more
// connections than transfers ran at the same time.
TEST_F(HttpTransferTest, ConcurrentTransfersShareOneSession)
{
    const std::string base = nginx_->baseUrl();
    const std::string big = bytePattern(3 * 1024 * 1024 + 17);
    nginx_->clearRequests();
    TransferSession session;
    TransferOptions options = trusting();
    options.session = &session;
    // With round % 3 choosing the work, each thread makes 4 large downloads, 4 document fetches
    // and 4 calls that fail locally.
    constexpr int threads = 4;
    constexpr int rounds = 12;
    std::atomic<std::int64_t> total{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    TempDir files;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while the threads
        // run. Everything else is shared by reference and outlives them, as they are joined below.
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                // One file for each thread, so that no download replaces what another is about to
                // compare.
                const std::wstring path = files.wide() + L"\\" + std::to_wstring(t) + L".bin";
                if (round % 3 == 0) {
                    DownloadRequest request;
                    // All threads add to this one counter, so an update lost between them would
                    // show in the exact sum at the end.
                    request.runningTotal = &total;
                    request.sha256 = true;
                    TransferResult result = downloadBinaryFile(base + "/patch/big.bin", path, request, options);
                    if (!result.ok || result.failedLocally ||
                        test::readFile(files.path() / (std::to_string(t) + ".bin")) != big)
                        ++wrong;
                } else if (round % 3 == 1) {
                    std::string body;
                    TransferResult result = getRemoteTextFile(base + "/patch/latest.txt", &body, options);
                    if (!result.ok || body != "[general]\nversion=3\n")
                        ++wrong;
                } else {
                    // A local failure on one thread is that thread's alone.
                    TransferResult result = getRemoteTextFile(base + "/patch/latest.txt", nullptr, options);
                    if (result.ok || !result.failedLocally)
                        ++wrong;
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4 threads with 4 large downloads each: 16 * 3145745 = 50331920 bytes, which fits the 32-bit
    // arithmetic used here.
    EXPECT_EQ(total.load(), threads * (rounds / 3) * static_cast<std::int32_t>(big.size()));
    // Two rounds in three reach the server: 4 * 12 * 2 / 3 = 32. The calls without a buffer must
    // not add to it.
    EXPECT_EQ(nginx_->requests().size(), static_cast<std::size_t>(threads * rounds * 2 / 3));
    EXPECT_LE(nginx_->connectionCount(), threads);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Transfers of one session that run at once are streams of one HTTP/2
// connection, as many as run (up to transferStreams): nginx serves them side
// by side. A server that speaks only HTTP/1.1 gets a small pool instead,
// each connection carrying one request at a time. Under Wine, WinHTTP speaks
// HTTP/1.1 to both.
TEST_F(HttpTransferTest, TransfersAtOnceAreStreamsOfOneConnectionOrASmallPool)
{
    struct Case {
        const char* name;
        test::TestNginx* server;
        bool multiplexed;
    };
    const Case cases[] = {{"a server that offers HTTP/2", nginx_, sessionMultiplexes},
                          {"a server of HTTP/1.1 only", http1Nginx_, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.server->clearRequests();
        TransferSession session;
        TransferOptions options = trusting();
        options.session = &session;
        // Slow enough to overlap in the log where they run at once; a pool
        // takes them at full speed.
        const std::string query = c.multiplexed ? "?rate=4096" : "";
        TempDir files;
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int n = 0; n < test::manyFileCount; ++n) {
            threads.emplace_back([&, n] {
                const std::string url = c.server->baseUrl() + "/patch/many/" + std::to_string(n) + ".bin" + query;
                std::string body;
                bool ok = false;
                if (n % 2 == 0) {
                    ok = getRemoteTextFile(url, &body, options).ok;
                } else {
                    DownloadRequest request;
                    request.sha256 = true;
                    ok = downloadBinaryFile(url, files.wide() + L"\\" + std::to_wstring(n), request, options).ok;
                    body = test::readFile(files.path() / std::to_string(n));
                }
                if (!ok || body != test::manyFile(n))
                    ++wrong;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        const auto requests = c.server->requests();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(test::manyFileCount));
        for (const auto& request : requests)
            EXPECT_EQ(request.protocol, c.multiplexed ? "HTTP/2.0" : "HTTP/1.1") << request.path;
        if (c.multiplexed) {
            EXPECT_EQ(test::countConnections(requests), 1);
            // Every request but a few of the first (asked for before the
            // first answer said that the server takes streams) at once.
            EXPECT_GE(test::mostAtOnce(requests), test::manyFileCount - pooledConnections);
        } else {
            EXPECT_GE(test::countConnections(requests), 2);
            EXPECT_LE(test::countConnections(requests), pooledConnections);
            EXPECT_LE(test::mostAtOnce(requests), pooledConnections);
        }
        EXPECT_TRUE(boxes_.boxes().empty());
    }
}

// A pause ends the request within a second and holds the transfer for as
// long as it lasts, costing no attempt and counting as no stall (the test's
// transfers have one attempt and a stall limit of 2 s); on resume the
// download asks for the rest from the byte it had: nginx answers the second
// request with exactly the bytes that were missing.
TEST_F(HttpTransferTest, APausedDownloadResumesFromTheSameByte)
{
    const std::int64_t size = 3 * 1024 * 1024 + 17;
    // Slow enough to be paused in the middle.
    const std::string url = nginx_->baseUrl() + "/patch/big.bin?rate=1048576";
    nginx_->clearRequests();
    TransferSession session;
    TransferPace pace;
    TransferOptions options = trusting();
    options.session = &session;
    options.pace = &pace;
    std::atomic<std::int64_t> current{0};
    DownloadRequest request;
    request.currentBytes = &current;
    auto download = std::async(std::launch::async, [&] { return downloadBinaryFile(url, destination(), request, options); });

    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (current < 512 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    pace.setPaused(true);
    std::this_thread::sleep_for(1500ms);
    const std::int64_t held = current;
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(current.load(), held) << "bytes still arrive while paused";
    EXPECT_GE(held, 512 * 1024);
    EXPECT_LT(held, size);
    EXPECT_EQ(download.wait_for(0s), std::future_status::timeout) << "the transfer gave up while paused";

    pace.setPaused(false);
    const TransferResult result = download.get();
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(test::readFile(downloads_.path() / "out.bin") == bytePattern(size));
    const auto requests = nginx_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].status, 206);
    EXPECT_EQ(requests[1].bodyBytes, size - held);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// One limit for all transfers of a session together, whether they are
// streams of one connection or a small pool: four downloads at once under
// 4 MB/s take as long as their bytes at that rate. The limiter's arithmetic
// (test_transfer_pace) lets no more through than the rate, a burst of
// 200 ms and one block; this bounds the real rate from below only widely,
// as the machine is shared (a 20 s measurement at 2 MB/s is in
// bench_http_transfer).
TEST_F(HttpTransferTest, ALimitHoldsAllTransfersTogetherToItsRate)
{
    constexpr std::int64_t MB = 1024 * 1024;
    constexpr std::int64_t limit = 4 * MB;
    const std::int64_t size = 3 * MB + 17;
    constexpr int transfers = 4;
    TransferSession session;
    TransferPace pace;
    pace.setLimit(limit);
    TransferOptions options = trusting();
    options.session = &session;
    options.pace = &pace;
    std::atomic<std::int64_t> total{0};
    std::atomic<int> wrong{0};
    TempDir files;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int n = 0; n < transfers; ++n) {
        threads.emplace_back([&, n] {
            DownloadRequest request;
            request.runningTotal = &total;
            const std::wstring path = files.wide() + L"\\" + std::to_wstring(n) + L".bin";
            if (!downloadBinaryFile(nginx_->baseUrl() + "/patch/big.bin", path, request, options).ok ||
                test::readFile(files.path() / (std::to_string(n) + ".bin")) != bytePattern(size))
                ++wrong;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(total.load(), transfers * size);
    const double bytes = static_cast<double>(total.load());
    const double limitRate = static_cast<double>(limit);
    EXPECT_GE(seconds, (bytes - static_cast<double>(MB)) / limitRate - 0.2) << bytes / seconds / MB << " MB/s";
    EXPECT_GE(bytes / seconds, 0.5 * limitRate) << bytes / seconds / MB << " MB/s";
    EXPECT_TRUE(boxes_.boxes().empty());
}

} // namespace
} // namespace orvendal
