// Transfers against real servers on loopback: nginx over TLS for a release
// tree, and the fault server for what nginx will not do on demand.

#include "transfer/http_transfer.h"

#include "support/child_process.h"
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
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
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

// Everything written to standard error (the log) while it lives.
class StderrCapture {
public:
    StderrCapture() : saved_(::dup(STDERR_FILENO))
    {
        int fd = ::open((file_.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        return test::readFile(file_.path() / "stderr");
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    TempDir file_;
    int saved_;
};

// The digest of a file by the system's own tool.
std::string sha256sumOf(const std::filesystem::path& path)
{
    std::string output;
    if (test::runCommand({"sha256sum", "-b", path.string()}, &output) != 0)
        return "sha256sum failed: " + output;
    return output.substr(0, output.find(' '));
}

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
        TransferResult result;
        if (operation == Operation::Text) {
            result = getRemoteTextFile(url, &outcome.body, options);
        } else {
            std::atomic<std::int32_t> current{0};
            result = downloadBinaryFile(url, destination(), &current, nullptr, options);
            outcome.body = test::readFile(downloads_.path() / "out.bin");
        }
        outcome.ok = result.ok;
        outcome.failedLocally = result.failedLocally;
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
        {"counts beyond 31 bits wrap in 32-bit arithmetic; the running total stays at the top",
         0,
         {{max32, start + 10, Go, max32, max32},
          {std::int64_t{max32} + 6, start + 20, Go, std::numeric_limits<std::int32_t>::min() + 5, max32}}},
        {"a running total that other transfers filled stops at the top, not below zero",
         max32 - 100,
         {{60, start + 10, Go, 60, max32 - 40}, {260, start + 20, Go, 260, max32}, {300, start + 30, Go, 300, max32}}},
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
        EXPECT_EQ(getRemoteTextFile(c.url, &body, options).ok, c.ok);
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
    TransferResult result = downloadBinaryFile(url, downloads_.wide() + L"\\taken", &current, nullptr, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_TRUE(std::filesystem::is_directory(downloads_.path() / "taken"));

    // No buffer to fetch into.
    result = getRemoteTextFile(url, nullptr, trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);

    // A user without rights on the directory (the test directory is 0700 root).
    const std::wstring forbidden = downloads_.wide() + L"\\sub\\file.bin";
    int code = test::runUnprivileged([&] {
        std::atomic<std::int32_t> counter{0};
        TransferResult denied = downloadBinaryFile(url, forbidden, &counter, nullptr, trusting());
        return (denied.ok ? 1 : 0) | (denied.failedLocally ? 0 : 2) | (boxes_.boxes().empty() ? 0 : 4);
    });
    EXPECT_EQ(code, 0) << "bits: 1 succeeded, 2 not counted as local, 4 showed a box";
    EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "sub"));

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
        TransferResult result = downloadBinaryFile(url, destination(), &current, nullptr, trusting());
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.failedLocally);
        auto boxes = boxes_.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(curlPartOf(boxes[0], url, 200), "No error");
    }
    std::signal(SIGXFSZ, previousHandler);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        DownloadRequest request;
        request.sha256 = true;
        TransferResult result = downloadBinaryFile(c.url, destination(), request, trusting());
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(result.sha256, sha256sumOf(downloads_.path() / "out.bin"));
        else
            EXPECT_EQ(result.sha256, "");
    }
    // Not asked for, not computed.
    TransferResult plain = downloadBinaryFile(nginx_->baseUrl() + "/patch/nul.bin", destination(), {}, trusting());
    EXPECT_TRUE(plain.ok);
    EXPECT_EQ(plain.sha256, "");
}

// A server that sends more than the list vouches for, up to a body without end,
// is cut off at the limit: nothing beyond it reaches the disk, the partial file
// goes, and the failure is a transfer failure like any other.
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
        std::atomic<std::int32_t> current{0};
        DownloadRequest request;
        request.currentBytes = &current;
        request.maxBytes = c.limit;
        request.sha256 = true;

        // Watch the file while the transfer runs.
        std::atomic<bool> done{false};
        std::uintmax_t largest = 0;
        std::thread watcher([&] {
            while (!done) {
                std::error_code error;
                auto size = std::filesystem::file_size(path, error);
                if (!error)
                    largest = std::max(largest, size);
                std::this_thread::sleep_for(1ms);
            }
        });
        const auto started = std::chrono::steady_clock::now();
        TransferResult result = downloadBinaryFile(c.url, destination(), request, trusting());
        const auto took = std::chrono::steady_clock::now() - started;
        done = true;
        watcher.join();

        EXPECT_EQ(result.ok, c.ok);
        EXPECT_FALSE(result.failedLocally);
        EXPECT_LE(largest, static_cast<std::uintmax_t>(std::max<std::int64_t>(c.limit, 3)));
        EXPECT_LT(took, 20s) << "an endless body must end at the limit, not at the server's leisure";
        auto boxes = boxes_.boxes();
        if (c.ok) {
            EXPECT_EQ(test::readFile(path).size(), static_cast<std::size_t>(c.limit));
            EXPECT_EQ(result.sha256, sha256sumOf(path));
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, "cURL error - downloadBinaryFile");
            EXPECT_EQ(curlPartOf(boxes[0], c.url, 200),
                      "The response is larger than the " + std::to_string(c.limit) + " bytes expected");
        }
    }
}

TEST_F(HttpTransferTest, OnlyTheFirstFailureBehindAGateShowsItsBox)
{
    const std::string missing = faults_->url("/status/404");
    FailureBoxGate gate;
    DownloadRequest request;
    request.boxGate = &gate;
    StderrCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(downloadBinaryFile(missing, destination(), request, trusting()).ok);
    // A transfer without the gate is not affected by it.
    EXPECT_FALSE(downloadBinaryFile(missing, destination(), {}, trusting()).ok);
    const std::string logged = log.text();

    auto boxes = boxes_.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, failureText(missing, "No error", 404));
    EXPECT_EQ(boxes[1].text, failureText(missing, "No error", 404));
    // The two failures without a box are in the log with the box's text.
    std::size_t quiet = 0;
    for (std::size_t at = 0; (at = logged.find("(box not shown", at)) != std::string::npos; ++at)
        ++quiet;
    EXPECT_EQ(quiet, 2u) << logged;
    EXPECT_NE(logged.find("URL: " + missing + "  cURL: No error HTTP: 404"), std::string::npos) << logged;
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
        TransferSession session;
        TransferOptions options = trusting();
        options.session = withSession ? &session : nullptr;
        for (int i = 0; i < 6; ++i) {
            std::string body;
            EXPECT_TRUE(getRemoteTextFile(base + "/patch/latest.txt", &body, options).ok);
            EXPECT_EQ(body, "[general]\nversion=3\n");
            std::atomic<std::int32_t> current{0};
            EXPECT_TRUE(downloadBinaryFile(base + "/patch/nul.bin", destination(), &current, nullptr, options).ok);
        }
        // A failed request does not spoil the connection for the next one.
        std::string body;
        EXPECT_FALSE(getRemoteTextFile(base + "/patch/missing.txt", &body, options).ok);
        EXPECT_TRUE(getRemoteTextFile(base + "/patch/latest.txt", &body, options).ok);

        auto requests = nginx_->requests();
        ASSERT_EQ(requests.size(), 14u);
        for (const auto& request : requests)
            EXPECT_EQ(request.protocol, "HTTP/2.0") << request.path;
        EXPECT_EQ(nginx_->connectionCount(), withSession ? 1 : 14);
    }
}

// Threads transferring through one session at once each get their own
// connection from it and their own results; the session keeps no more
// connections than transfers ran at the same time.
TEST_F(HttpTransferTest, ConcurrentTransfersShareOneSession)
{
    const std::string base = nginx_->baseUrl();
    const std::string big = pattern(3 * 1024 * 1024 + 17);
    nginx_->clearRequests();
    TransferSession session;
    TransferOptions options = trusting();
    options.session = &session;
    constexpr int threads = 4;
    constexpr int rounds = 12;
    std::atomic<std::int32_t> total{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    TempDir files;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                const std::wstring path = files.wide() + L"\\" + std::to_wstring(t) + L".bin";
                if (round % 3 == 0) {
                    DownloadRequest request;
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
    EXPECT_EQ(total.load(), threads * (rounds / 3) * static_cast<std::int32_t>(big.size()));
    EXPECT_EQ(nginx_->requests().size(), static_cast<std::size_t>(threads * rounds * 2 / 3));
    EXPECT_LE(nginx_->connectionCount(), threads);
    EXPECT_TRUE(boxes_.boxes().empty());
}

} // namespace
} // namespace orvendal
