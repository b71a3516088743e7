// Transfers against real servers on loopback: nginx over TLS for a release
// tree, and the fault server for what nginx will not do on demand.

#include "transfer/http_transfer.h"

#include "support/fault_server.h"
#include "support/loopback_port.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/unprivileged.h"

#include "platform/message_box.h"
#include "platform/text_encoding.h"

#include <chrono>
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace orvendal {
namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::NginxServer;
using test::TempDir;
using test::TestCertificates;

// Byte i is i % 251, as the fault server's /bytes sends it.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

struct Box {
    std::string title;
    std::string text;
    platform::MessageBoxIcon icon;
};

// Records every box shown while it lives, from any thread, instead of showing it.
class BoxCapture {
public:
    BoxCapture()
    {
        previous_ = platform::setMessageBoxPresenter(
            [this](const std::string& title, const std::string& text, platform::MessageBoxIcon icon) {
                std::lock_guard lock(mutex_);
                boxes_.push_back({title, text, icon});
            });
    }
    ~BoxCapture() { platform::setMessageBoxPresenter(previous_); }

    std::vector<Box> boxes() const
    {
        std::lock_guard lock(mutex_);
        return boxes_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        boxes_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Box> boxes_;
    platform::MessageBoxPresenter previous_;
};

std::string failureText(const std::string& url, const std::string& curlPart, long status)
{
    return "URL: " + url + "\n\ncURL: " + curlPart + "\nHTTP: " + std::to_string(status);
}

// The libcurl part of a failure box, after checking the parts around it.
std::string curlPartOf(const Box& box, const std::string& url, long status)
{
    const std::string head = "URL: " + url + "\n\ncURL: ";
    const std::string tail = "\nHTTP: " + std::to_string(status);
    EXPECT_EQ(box.text.substr(0, head.size()), head) << box.text;
    EXPECT_TRUE(box.text.size() >= head.size() + tail.size() &&
                box.text.compare(box.text.size() - tail.size(), tail.size(), tail) == 0)
        << box.text;
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Error);
    if (box.text.size() < head.size() + tail.size())
        return {};
    return box.text.substr(head.size(), box.text.size() - head.size() - tail.size());
}

enum class Operation { Text, Binary };

const char* titleOf(Operation operation)
{
    return operation == Operation::Text ? "cURL error - getRemoteTextFile" : "cURL error - downloadBinaryFile";
}

// Runs one transfer of either kind and gives back what arrived.
struct Outcome {
    bool ok = false;
    bool failedLocally = false;
    std::string body;
};

class HttpTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initTransfers();
        const auto& certs = TestCertificates::get();
        tree_ = new TempDir;
        tree_->write("patch/latest.txt", "[general]\nversion=3\n");
        tree_->write("patch/empty.txt", "");
        tree_->write("patch/nul.bin", std::string("\0a\0\0b\xff\0", 7));
        tree_->write("patch/big.bin", pattern(3 * 1024 * 1024 + 17));
        tree_->write("patch/3/files/dir with space/\xE9 latin.txt.gz", "latin-1 name");
        tree_->write("patch/3/files/dir with space/\xC3\xA9 utf.txt.gz", "utf-8 name");
        nginx_ = new NginxServer(tree_->path());
        untrustedNginx_ = new NginxServer({tree_->path(), certs.untrusted(), 0});
        wrongHostNginx_ = new NginxServer({tree_->path(), certs.wrongHost(), 0});
        faults_ = new FaultServer;
    }

    static void TearDownTestSuite()
    {
        delete faults_;
        delete wrongHostNginx_;
        delete untrustedNginx_;
        delete nginx_;
        delete tree_;
    }

    static TransferOptions trusting()
    {
        TransferOptions options;
        options.extraCaBundle = TestCertificates::get().demoCaPem();
        options.stallLimitMs = 2000;
        return options;
    }

    Outcome transfer(Operation operation, const std::string& url, const TransferOptions& options)
    {
        Outcome outcome;
        if (operation == Operation::Text) {
            outcome.ok = getRemoteTextFile(url, &outcome.body, options);
        } else {
            std::atomic<std::int32_t> current{0};
            outcome.ok = downloadBinaryFile(url, destination(), &current, nullptr, options);
            outcome.body = test::readFile(downloads_.path() / "out.bin");
        }
        outcome.failedLocally = lastTransferFailedLocally();
        return outcome;
    }

    std::wstring destination() const { return downloads_.wide() + L"\\out.bin"; }

    static TempDir* tree_;
    static NginxServer* nginx_;
    static NginxServer* untrustedNginx_;
    static NginxServer* wrongHostNginx_;
    static FaultServer* faults_;

    TempDir downloads_;
    BoxCapture boxes_;
};

TempDir* HttpTransferTest::tree_ = nullptr;
NginxServer* HttpTransferTest::nginx_ = nullptr;
NginxServer* HttpTransferTest::untrustedNginx_ = nullptr;
NginxServer* HttpTransferTest::wrongHostNginx_ = nullptr;
FaultServer* HttpTransferTest::faults_ = nullptr;

constexpr Operation bothOperations[] = {Operation::Text, Operation::Binary};

TEST(TransferProgressRule, CountsTruncatesAndWatchesForStalls)
{
    struct Step {
        std::int64_t downloaded;
        std::int64_t nowMs;
        ProgressVerdict verdict;
        std::int32_t current; // expected afterwards
        std::int32_t total;
    };
    struct Case {
        const char* name;
        std::int32_t initialTotal;
        std::vector<Step> steps;
    };
    constexpr auto Go = ProgressVerdict::Continue;
    constexpr auto Stop = ProgressVerdict::Abort;
    constexpr std::int64_t start = 1'000'000;
    const std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {"silence up to the limit is fine, one millisecond more is not",
         7,
         {{0, start + 500, Go, 0, 7}, {0, start + 1000, Go, 0, 7}, {0, start + 1001, Stop, 0, 7}}},
        {"each growth restarts the clock; the aborting call leaves the counters",
         0,
         {{10, start + 900, Go, 10, 10}, {10, start + 1900, Go, 10, 10}, {4, start + 1901, Stop, 10, 10}}},
        {"a new count after a redirect lowers the running total",
         1000,
         {{100, start + 10, Go, 100, 1100}, {40, start + 20, Go, 40, 1040}, {90, start + 30, Go, 90, 1090}}},
        {"counts beyond 31 bits wrap in 32-bit arithmetic",
         0,
         {{max32, start + 10, Go, max32, max32},
          {std::int64_t{max32} + 6, start + 20, Go, std::numeric_limits<std::int32_t>::min() + 5,
           std::numeric_limits<std::int32_t>::min() + 5}}},
        {"a stall is seen even when the clock jumped before any byte",
         0,
         {{0, start + 5000, Stop, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::int32_t> current{0};
        std::atomic<std::int32_t> total{c.initialTotal};
        TransferProgress progress{&current, &total, 0, start, 1000};
        for (const auto& step : c.steps) {
            EXPECT_EQ(updateTransferProgress(progress, step.downloaded, step.nowMs), step.verdict)
                << "at " << step.nowMs - start << " ms";
            EXPECT_EQ(current.load(), step.current);
            EXPECT_EQ(total.load(), step.total);
        }
        TransferProgress watchOnly{nullptr, nullptr, 0, start, 1000};
        for (const auto& step : c.steps)
            EXPECT_EQ(updateTransferProgress(watchOnly, step.downloaded, step.nowMs), step.verdict);
    }
}

TEST_F(HttpTransferTest, DocumentsAndFilesArriveByteForByte)
{
    const std::string big = pattern(3 * 1024 * 1024 + 17);
    struct Case {
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {nginx_->baseUrl() + "/patch/latest.txt", "[general]\nversion=3\n"},
        {nginx_->baseUrl() + "/patch/nul.bin", std::string("\0a\0\0b\xff\0", 7)},
        {nginx_->baseUrl() + "/patch/empty.txt", ""},
        {nginx_->baseUrl() + "/patch/big.bin", big},
        {nginx_->baseUrl("patch1.localhost") + "/patch/latest.txt", "[general]\nversion=3\n"},
        {nginx_->baseUrl("127.0.0.1") + "/patch/latest.txt", "[general]\nversion=3\n"},
        {nginx_->baseUrl() + "/patch/3/files/dir%20with%20space/%E9%20latin.txt.gz", "latin-1 name"},
        {nginx_->baseUrl() + "/patch/3/files/dir%20with%20space/%C3%A9%20utf.txt.gz", "utf-8 name"},
    };
    for (const auto& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(c.url + (operation == Operation::Text ? " (text)" : " (file)"));
            // Whatever was there before is replaced, not appended to.
            test::writeFile(downloads_.path() / "out.bin", std::string(10000, 'x'));
            Outcome outcome = transfer(operation, c.url, trusting());
            EXPECT_TRUE(outcome.ok);
            EXPECT_FALSE(outcome.failedLocally);
            EXPECT_EQ(outcome.body.size(), c.expected.size());
            EXPECT_TRUE(outcome.body == c.expected);
        }
    }
    EXPECT_TRUE(boxes_.boxes().empty());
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
        std::atomic<std::int32_t> current{-1};
        std::atomic<std::int32_t> total{500};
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
        EXPECT_TRUE(outcome.body == pattern(5000));

        outcome = transfer(operation, crossHost, trusting());
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.body, "[general]\nversion=3\n");
        EXPECT_TRUE(boxes_.boxes().empty());

        outcome = transfer(operation, toMissing, trusting());
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.body, "status 404\n");
        auto boxes = boxes_.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, titleOf(operation));
        EXPECT_EQ(boxes[0].text, failureText(toMissing, "No error", 404));
    }

    // The redirect's own body is counted and then taken back: only the final
    // body remains in the running total.
    std::atomic<std::int32_t> current{0};
    std::atomic<std::int32_t> total{1000};
    ASSERT_TRUE(downloadBinaryFile(fiveThousand, destination(), &current, &total, trusting()));
    EXPECT_EQ(current.load(), 5000);
    EXPECT_EQ(total.load(), 6000);
}

TEST_F(HttpTransferTest, ErrorStatusesFailWithTheirBodyKept)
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
            if (c.url.find("/status/") != std::string::npos)
                EXPECT_TRUE(outcome.body == c.body) << outcome.body;
            else
                EXPECT_NE(outcome.body.find(std::to_string(c.status)), std::string::npos) << outcome.body;
            auto boxes = boxes_.boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, titleOf(operation));
            EXPECT_EQ(boxes[0].text, failureText(c.url, "No error", c.status));
            EXPECT_EQ(boxes[0].icon, platform::MessageBoxIcon::Error);
        }
    }
}

TEST_F(HttpTransferTest, NetworkFailuresShowLibcurlsMessage)
{
    test::ClosedLoopbackPort closed;
    const auto port = std::to_string(closed.port());
    TransferOptions noExtraCa = trusting();
    noExtraCa.extraCaBundle.clear();
    TransferOptions brokenBundle = trusting();
    brokenBundle.extraCaBundle = "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n";
    TransferOptions smallCap = trusting();
    smallCap.maxDocumentBytes = 1024 * 1024;

    struct Case {
        const char* name;
        std::string url;
        TransferOptions options;
        long status;
        std::string partialBody = {};
    };
    const Case cases[] = {
        {"nothing listens", "https://127.0.0.1:" + port + "/patch/latest.txt", trusting(), 0},
        {"certificate from an unknown CA", untrustedNginx_->baseUrl() + "/patch/latest.txt", trusting(), 0},
        {"certificate for another host", wrongHostNginx_->baseUrl() + "/patch/latest.txt", trusting(), 0},
        {"demo CA not given", nginx_->baseUrl() + "/patch/latest.txt", noExtraCa, 0},
        {"unreadable extra CA bundle", nginx_->baseUrl() + "/patch/latest.txt", brokenBundle, 0},
        {"plain http", "http://localhost:" + std::to_string(faults_->port()) + "/bytes?size=10", trusting(), 0},
        {"redirect to plain http",
         faults_->url("/redirect?to=http%3A%2F%2Flocalhost%3A" + std::to_string(faults_->port()) +
                      "%2Fbytes%3Fsize%3D10"),
         trusting(), 302},
        {"redirect loop", faults_->url("/loop"), trusting(), 302},
        {"connection closed mid-body", faults_->url("/close-mid-body?bytes=1000"), trusting(), 200, pattern(1000)},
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
            auto boxes = boxes_.boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, titleOf(operation));
            std::string curlPart = curlPartOf(boxes[0], c.url, c.status);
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
        EXPECT_EQ(getRemoteTextFile(c.url, &body, options), c.ok);
        EXPECT_LE(body.size(), c.cap);
        auto boxes = boxes_.boxes();
        ASSERT_EQ(boxes.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_NE(curlPartOf(boxes[0], c.url, 200), "No error");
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
        EXPECT_FALSE(getRemoteTextFile(c.url, &body, options));
        auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, 1000ms);
        EXPECT_LT(waited, 20s);
        auto boxes = boxes_.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(curlPartOf(boxes[0], c.url, c.status), "No error");
    }

    // One byte every 400 ms stays well inside a 1 s limit for 3.2 s in all;
    // the counter moves while the transfer runs.
    const std::string drip = faults_->url("/drip?interval_ms=400&bytes=8");
    boxes_.clear();
    std::atomic<std::int32_t> current{0};
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = downloadBinaryFile(drip, destination(), &current, nullptr, options);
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
    const std::wstring path = downloads_.wide() + L"\\new dir/deeper\\still deeper\\file.bin";
    std::atomic<std::int32_t> current{0};
    ASSERT_TRUE(downloadBinaryFile(nginx_->baseUrl() + "/patch/latest.txt", path, &current, nullptr, trusting()));
    EXPECT_EQ(test::readFile(downloads_.path() / "new dir/deeper/still deeper/file.bin"), "[general]\nversion=3\n");
}

TEST_F(HttpTransferTest, UnusableDestinationsFailLocallyWithoutABox)
{
    const std::string url = nginx_->baseUrl() + "/patch/empty.txt";
    nginx_->clearRequests();

    // A directory where the file should be.
    std::filesystem::create_directories(downloads_.path() / "taken");
    std::atomic<std::int32_t> current{0};
    EXPECT_FALSE(downloadBinaryFile(url, downloads_.wide() + L"\\taken", &current, nullptr, trusting()));
    EXPECT_TRUE(lastTransferFailedLocally());

    // No buffer to fetch into.
    EXPECT_FALSE(getRemoteTextFile(url, nullptr, trusting()));
    EXPECT_TRUE(lastTransferFailedLocally());

    // A user without rights on the directory (the test directory is 0700 root).
    const std::wstring forbidden = downloads_.wide() + L"\\sub\\file.bin";
    int code = test::runUnprivileged([&] {
        std::atomic<std::int32_t> counter{0};
        bool ok = downloadBinaryFile(url, forbidden, &counter, nullptr, trusting());
        return (ok ? 1 : 0) | (lastTransferFailedLocally() ? 0 : 2) | (boxes_.boxes().empty() ? 0 : 4);
    });
    EXPECT_EQ(code, 0) << "bits: 1 succeeded, 2 not counted as local, 4 showed a box";
    EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "sub"));

    EXPECT_TRUE(boxes_.boxes().empty());
    EXPECT_EQ(nginx_->requestCount("/patch/empty.txt"), 0) << "a local failure must not reach the server";

    // The next transfer answers for itself again, success or network failure.
    std::string body;
    EXPECT_TRUE(getRemoteTextFile(url, &body, trusting()));
    EXPECT_FALSE(lastTransferFailedLocally());
    EXPECT_FALSE(getRemoteTextFile(url, nullptr, trusting()));
    EXPECT_FALSE(getRemoteTextFile(faults_->url("/status/500"), &body, trusting()));
    EXPECT_FALSE(lastTransferFailedLocally());
}

TEST_F(HttpTransferTest, LocalFailureFlagBelongsToTheThread)
{
    const std::string url = nginx_->baseUrl() + "/patch/latest.txt";
    bool otherThreadSaw = true;
    EXPECT_FALSE(getRemoteTextFile(url, nullptr, trusting()));
    std::thread other([&] {
        std::string body;
        getRemoteTextFile(url, &body, trusting());
        otherThreadSaw = lastTransferFailedLocally();
    });
    other.join();
    EXPECT_FALSE(otherThreadSaw);
    EXPECT_TRUE(lastTransferFailedLocally());
}

// A full disk, played by a file size limit: every write past it fails with
// EFBIG. Whether the failing block is written during the transfer or only
// when the file is closed, the download must fail.
TEST_F(HttpTransferTest, FullDiskFailsTheDownload)
{
    const std::string url = nginx_->baseUrl() + "/patch/big.bin";
    const rlim_t size = 3 * 1024 * 1024 + 17;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {rlim_t{0}, rlim_t{5000}, rlim_t{1024 * 1024}, size - 1}) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        boxes_.clear();
        std::atomic<std::int32_t> current{0};
        rlimit limited{limit, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        bool ok = downloadBinaryFile(url, destination(), &current, nullptr, trusting());
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(lastTransferFailedLocally());
        auto boxes = boxes_.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(curlPartOf(boxes[0], url, 200), "No error");
    }
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace
} // namespace orvendal
