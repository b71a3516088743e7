// The transfer policy, the same on both systems: failures that may pass are
// tried again, cut downloads continue where they stopped, stalls follow a
// monotonic clock, a stop ends everything at once, and every request names
// the launcher.

#include "transfer/http_transfer_fixture.h"

#include "settings/user_agent.h"
#include "platform/text_encoding.h"

#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

namespace orvendal {
namespace {

using namespace transfer_test;
using namespace std::chrono_literals;

// Waits (up to a minute) until `condition` holds; false when it never did.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class TransferPolicyTest : public HttpTransferTest {
protected:
    // "<body bytes sent> <requests>" for `key`, as the fault server counted them.
    std::pair<std::int64_t, int> sent(const std::string& key)
    {
        std::string text;
        EXPECT_TRUE(getRemoteTextFile(faults_->url("/sent?key=" + key), &text, trusting()));
        std::int64_t bytes = 0;
        int requests = 0;
        std::sscanf(text.c_str(), "%lld %d", reinterpret_cast<long long*>(&bytes), &requests);
        return {bytes, requests};
    }

    static TransferOptions retrying(int attempts, std::int64_t firstDelayMs)
    {
        TransferOptions options = trusting();
        options.attempts = attempts;
        options.firstRetryDelayMs = firstDelayMs;
        return options;
    }

    // A key no other test (or run of this one) uses.
    static std::string freshKey(const std::string& name)
    {
        static std::atomic<int> serial{0};
        return name + std::to_string(serial++);
    }
};

TEST(RetryDelay, DoublesUpToThirtySecondsUnlessTheServerSaysHowLong)
{
    const std::int64_t now = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        int attempt;
        const char* retryAfter; // null: none sent
        std::int64_t expectedMs;
    };
    const Case cases[] = {
        {1, nullptr, 1000},
        {2, nullptr, 2000},
        {3, nullptr, 4000},
        {5, nullptr, 16000},
        {6, nullptr, 30000},
        {60, nullptr, 30000},
        {1, "2", 2000},
        {4, "0", 0},
        {1, " 45 ", 45000},
        {1, "120", 60000}, // honoured up to a minute
        {1, "Sun, 06 Nov 1994 08:49:47 GMT", 10000},
        {1, "Sun, 06 Nov 1994 08:40:00 GMT", 0},
        {1, "Mon, 07 Nov 1994 08:49:37 GMT", 60000},
        {2, "soon", 2000},
        {2, "-5", 2000},
        {2, "Sunday, 06-Nov-94 08:49:47 GMT", 2000},
    };
    for (const Case& c : cases) {
        const std::string retryAfter = c.retryAfter ? c.retryAfter : "";
        EXPECT_EQ(retryDelayMs(c.attempt, 1000, c.retryAfter ? &retryAfter : nullptr, now), c.expectedMs)
            << "attempt " << c.attempt << ", Retry-After " << retryAfter;
    }
}

TEST_F(TransferPolicyTest, FailuresThatMayPassAreTriedAgainAndRefusalsAreNot)
{
    struct Case {
        const char* name;
        std::string query; // after /flaky?key=K&
        int attempts;
        bool ok;
        int requests;
        long boxStatus; // of the failure when not ok
    };
    const Case cases[] = {
        {"503, then success", "failures=1&code=503", 4, true, 2, 0},
        {"the gateway errors and a time-out", "failures=3&code=504", 4, true, 4, 0},
        {"too many requests", "failures=1&code=429", 4, true, 2, 0},
        {"408", "failures=2&code=408", 4, true, 3, 0},
        {"still failing after the last attempt", "failures=9&code=502", 3, false, 3, 502},
        {"one attempt keeps the old behaviour", "failures=1&code=500", 1, false, 1, 500},
        {"404 is a refusal", "failures=1&code=404", 4, false, 1, 404},
        {"403 is a refusal", "failures=1&code=403", 4, false, 1, 403},
    };
    for (const Case& c : cases) {
        for (Operation operation : bothOperations) {
            SCOPED_TRACE(std::string(c.name) + (operation == Operation::Text ? " (text)" : " (file)"));
            boxes_.clear();
            const std::string key = freshKey("flaky");
            const std::string url = faults_->url("/flaky?key=" + key + "&size=3000&" + c.query);
            Outcome outcome = transfer(operation, url, retrying(c.attempts, 20));
            EXPECT_EQ(outcome.ok, c.ok);
            EXPECT_EQ(sent(key).second, c.requests);
            if (c.ok) {
                EXPECT_TRUE(outcome.body == bytePattern(3000));
            } else {
                EXPECT_EQ(outcome.result.kind, TransferFailureKind::HttpStatus);
                EXPECT_EQ(outcome.result.failure, failureText(url, "No error", c.boxStatus));
                // A file takes no error page; a document keeps the last one.
                EXPECT_EQ(outcome.body, operation == Operation::Text ? "busy\n" : "");
            }
        }
    }
}

// The server's word on how long to wait counts, and the wait is shown.
TEST_F(TransferPolicyTest, RetryAfterIsHonouredAndTheWaitCountsDown)
{
    const std::string key = freshKey("after");
    const std::string url = faults_->url("/flaky?key=" + key + "&size=100&failures=1&code=503&retry_after=2");
    std::atomic<std::int32_t> retryIn{0};
    std::atomic<std::int32_t> largestShown{0};
    TransferRequest request;
    request.retryInSeconds = &retryIn;
    const auto started = std::chrono::steady_clock::now();
    auto transfer = std::async(std::launch::async, [&] {
        return downloadBinaryFile(url, destination(), request, retrying(4, 20)).ok;
    });
    while (transfer.wait_for(5ms) != std::future_status::ready)
        largestShown = std::max(largestShown.load(), retryIn.load());
    EXPECT_TRUE(transfer.get());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(largestShown.load(), 2);
    EXPECT_EQ(retryIn.load(), 0);
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(TransferPolicyTest, CutDownloadsContinueWhereTheyStopped)
{
    struct Case {
        const char* name;
        std::string query;
        double mostSent; // body bytes over all requests, as a share of the size
        std::int64_t size = 3'000'000;
        bool listed = false; // the request names the body by its digest and size
    };
    const Case cases[] = {
        {"ETag", "", 1.0},
        {"Last-Modified", "&validator=date", 1.0},
        {"no validator: starts again", "&validator=none", 1.5},
        {"ranges never honoured: starts again", "&ranges=0", 1.5},
        // Too small to keep a record for a later transfer, not to continue now.
        {"listed below the smallest kept body", "", 1.0, smallestKeptBody / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        const std::string key = freshKey("cut");
        const std::string url = faults_->url("/resumable?key=" + key + "&size=" + std::to_string(c.size) +
                                             "&cut=" + std::to_string(c.size / 2) + c.query);
        const std::string body = bytePattern(static_cast<std::size_t>(c.size));
        std::atomic<std::int64_t> current{0};
        std::atomic<std::int64_t> total{0};
        TransferRequest request;
        request.currentBytes = &current;
        request.runningTotal = &total;
        request.sha256 = true;
        if (c.listed) {
            test::TempDir reference;
            test::writeFile(reference.path() / "body", body);
            request.resumeKey = sha256Reference(reference.path() / "body");
            request.maxBytes = c.size;
        }
        TransferResult result = downloadBinaryFile(url, destination(), request, retrying(4, 20));
        ASSERT_TRUE(result.ok);
        EXPECT_TRUE(test::readFile(downloads_.path() / "out.bin") == body);
        EXPECT_EQ(result.sha256, sha256Reference(downloads_.path() / "out.bin"));
        // Bytes dropped by a restart are taken back from the running total.
        EXPECT_EQ(current.load(), c.size);
        EXPECT_EQ(total.load(), c.size);
        const auto [bytes, requests] = sent(key);
        EXPECT_EQ(requests, 2);
        EXPECT_LE(bytes, static_cast<std::int64_t>(static_cast<double>(c.size) * c.mostSent) + 1);
        EXPECT_TRUE(boxes_.boxes().empty());
        EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "out.bin.orvendal-resume"));
    }
}

// Takes a body as a download hands it to its observer, from offset 0 again
// when it starts again; from `failAt` bytes on it fails as a full disk would.
class BodyCollector final : public BodyObserver {
public:
    explicit BodyCollector(std::int64_t failAt = -1) : failAt_(failAt) {}

    void bodyBytes(std::int64_t offset, const char* data, std::size_t size) override
    {
        if (offset == 0)
            body.clear();
        inOrder = inOrder && offset == static_cast<std::int64_t>(body.size());
        body.append(data, size);
        if (failAt_ >= 0 && static_cast<std::int64_t>(body.size()) >= failAt_)
            error_ = ENOSPC;
    }
    int writeError() const override { return error_; }

    std::string body;
    bool inOrder = true;

private:
    std::int64_t failAt_;
    std::atomic<int> error_{0};
};

// A download into its observer alone continues a cut body as a file does,
// writes nothing of its own, and ends as a full disk at once when the
// observer can write no more.
TEST_F(TransferPolicyTest, ADownloadIntoItsObserverAloneContinuesACutBody)
{
    const std::int64_t size = 3'000'000;
    const std::string body = bytePattern(static_cast<std::size_t>(size));
    test::TempDir reference;
    test::writeFile(reference.path() / "body", body);
    const std::string digest = sha256Reference(reference.path() / "body");
    struct Case {
        const char* name;
        std::string query;
        double mostSent; // body bytes over all requests, as a share of the size
    };
    const Case cases[] = {
        {"ETag", "", 1.0},
        {"no validator: starts again", "&validator=none", 1.5},
        {"ranges never honoured: starts again", "&ranges=0", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = freshKey("observed");
        BodyCollector collector;
        std::atomic<std::int64_t> total{0};
        TransferRequest request;
        request.observer = &collector;
        request.runningTotal = &total;
        request.sha256 = true;
        request.maxBytes = size;
        const TransferResult result = downloadToObserver(
            faults_->url("/resumable?key=" + key + "&size=" + std::to_string(size) + "&cut=" +
                         std::to_string(size / 2) + c.query),
            request, retrying(4, 20));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.sha256, digest);
        EXPECT_EQ(result.bodyBytes, size);
        EXPECT_TRUE(collector.body == body);
        EXPECT_TRUE(collector.inOrder);
        EXPECT_EQ(total.load(), size);
        const auto [bytes, requests] = sent(key);
        EXPECT_EQ(requests, 2);
        EXPECT_LE(bytes, static_cast<std::int64_t>(static_cast<double>(size) * c.mostSent) + 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(downloads_.path()));
    EXPECT_TRUE(boxes_.boxes().empty());

    // A full disk: no further byte is waited for, no box, no attempt more.
    const std::string key = freshKey("observed-full");
    const std::int64_t large = 16'000'000;
    BodyCollector full(1'000'000);
    TransferRequest request;
    request.observer = &full;
    const TransferResult result = downloadToObserver(
        faults_->url("/resumable?key=" + key + "&size=" + std::to_string(large) + "&cuts=0"), request,
        retrying(4, 20));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.failedLocally);
    EXPECT_TRUE(result.outOfSpace);
    EXPECT_LT(static_cast<std::int64_t>(full.body.size()), large / 2);
    EXPECT_EQ(sent(key).second, 1);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// A copy left by a failed transfer is continued by the next one that fetches
// the same body (the same key), and by no other. A body listed below the
// smallest kept body keeps no record, and a record an earlier transfer left
// for it is not used.
TEST_F(TransferPolicyTest, AKeptCopyIsContinuedOnlyForTheSameBody)
{
    const std::int64_t small = smallestKeptBody / 2;
    struct Case {
        const char* name;
        std::int64_t size;
        bool otherKey;           // the copy was kept under another version's key
        std::int64_t firstListed; // the first transfer's maxBytes (-1: not known)
        bool spoilKeptBytes;     // the kept part is not what the key promises
        bool recordKept;         // after the first transfer
        std::int64_t secondSent; // body bytes of the second transfer
    };
    const Case cases[] = {
        {"same body", 2'000'000, false, 2'000'000, false, true, 1'000'000},
        {"size not listed", 2'000'000, false, -1, false, true, 1'000'000},
        {"another version's copy", 2'000'000, true, 2'000'000, false, true, 2'000'000},
        {"kept bytes spoilt: fetched whole once more", 2'000'000, false, 2'000'000, true, true, 3'000'000},
        {"small body: no record, fetched whole", small, false, small, false, false, small},
        {"small body with a record from before: fetched whole", small, false, -1, false, true, small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        const std::string body = bytePattern(static_cast<std::size_t>(c.size));
        test::TempDir reference;
        test::writeFile(reference.path() / "body", body);
        const std::string digest = sha256Reference(reference.path() / "body");
        const std::int64_t cut = c.size / 2;
        const std::string key = freshKey("kept");
        const std::string url = faults_->url("/resumable?key=" + key + "&size=" + std::to_string(c.size) +
                                             "&cut=" + std::to_string(cut));
        TransferRequest first;
        first.resumeKey = c.otherKey ? std::string(64, 'a') : digest;
        first.maxBytes = c.firstListed;
        EXPECT_FALSE(downloadBinaryFile(url, destination(), first, retrying(1, 20)).ok);
        EXPECT_EQ(std::filesystem::file_size(downloads_.path() / "out.bin"), static_cast<std::uintmax_t>(cut));
        EXPECT_EQ(std::filesystem::exists(downloads_.path() / "out.bin.orvendal-resume"), c.recordKept);
        if (c.spoilKeptBytes)
            test::writeFile(downloads_.path() / "out.bin", std::string(static_cast<std::size_t>(cut), 'x'));
        const std::int64_t sentBefore = sent(key).first;

        TransferRequest second;
        second.resumeKey = digest;
        second.maxBytes = c.size;
        second.sha256 = true;
        TransferResult result = downloadBinaryFile(url, destination(), second, retrying(1, 20));
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.sha256, digest);
        EXPECT_TRUE(test::readFile(downloads_.path() / "out.bin") == body);
        EXPECT_EQ(sent(key).first - sentBefore, c.secondSent);
        EXPECT_FALSE(std::filesystem::exists(downloads_.path() / "out.bin.orvendal-resume"));
    }
}

// The default limit, pinned with a clock the test moves: 59 s of silence
// are waited out, 60 s and a millisecond end the request. (Under Wine a
// blocked WinHTTP call ends only with data or WinHTTP's own time-out, which
// runs on the real clock: Linux only.)
#ifndef _WIN32
TEST_F(TransferPolicyTest, DefaultStallLimitIsSixtySecondsOfTheTransfersClock)
{
    TransferOptions options = trusting();
    options.stallLimitMs = TransferOptions{}.stallLimitMs;
    options.attempts = 1;
    std::atomic<std::int64_t> fakeNow{1'000'000};
    std::atomic<int> looks{0};
    options.clock = [&] {
        ++looks;
        return fakeNow.load();
    };
    // Nothing at all comes back, so only the start of the request counts.
    const std::string url = faults_->url("/stall?headers=0&seconds=60");
    auto transfer = std::async(std::launch::async, [&] {
        std::string body;
        return getRemoteTextFile(url, &body, options);
    });
    ASSERT_TRUE(eventually([&] { return looks > 0; }));
    fakeNow += 59'000;
    const int looked = looks;
    ASSERT_TRUE(eventually([&] { return looks >= looked + 3; })) << "the transfer stopped looking at its clock";
    EXPECT_EQ(transfer.wait_for(0s), std::future_status::timeout) << "gave up before 60 s";
    fakeNow += 1'001;
    ASSERT_EQ(transfer.wait_for(30s), std::future_status::ready) << "waited past 60 s";
    const TransferResult result = transfer.get();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.kind, TransferFailureKind::TimedOut);
    EXPECT_EQ(curlPartOf(result, url, 0), "Nothing was received for more than 60 s");
}
#endif

TEST_F(TransferPolicyTest, AStopEndsTransfersAtOnceWithoutABox)
{
    struct Case {
        const char* name;
        std::string path;
        bool stopAtOnce; // before the transfer starts
    };
    const Case cases[] = {
        {"while bytes trickle in", "/drip?interval_ms=300&bytes=100", false},
#ifndef _WIN32
        // Wine ends a blocked WinHTTP call only with data or its time-out.
        {"while nothing comes", "/stall?seconds=60", false},
#endif
        {"while waiting to try again", "/flaky?failures=9&code=503&retry_after=60&key=", false},
        {"before anything was sent", "/flaky?failures=0&key=", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        std::string path = c.path;
        std::string key;
        if (path.back() == '=') {
            key = freshKey("stop");
            path += key;
        }
        std::atomic<bool> stop{c.stopAtOnce};
        TransferOptions options = retrying(4, 20);
        options.stop = &stop;
        std::atomic<std::int64_t> current{0};
        std::atomic<std::int32_t> retryIn{0};
        TransferRequest request;
        request.currentBytes = &current;
        request.retryInSeconds = &retryIn;
        auto transfer = std::async(std::launch::async,
                                   [&] { return downloadBinaryFile(faults_->url(path), destination(), request, options); });
        if (!c.stopAtOnce) {
            // Under way: a byte arrived, or the server was asked, or the wait began.
            ASSERT_TRUE(eventually([&] {
                return current > 0 || retryIn > 0 || (c.path.find("stall") != std::string::npos &&
                                                      transfer.wait_for(300ms) == std::future_status::timeout);
            }));
            stop = true;
        }
        ASSERT_EQ(transfer.wait_for(10s), std::future_status::ready) << "the stop was not seen";
        TransferResult result = transfer.get();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.stopped);
        EXPECT_FALSE(result.failedLocally);
        EXPECT_TRUE(boxes_.boxes().empty());
        if (c.stopAtOnce) {
            EXPECT_EQ(sent(key).second, 0);
        }
    }
}

TEST_F(TransferPolicyTest, EveryRequestNamesTheLauncherAndAsksForFreshDocumentsWhenTold)
{
    const std::string launcher = "Orvendal/" + platform::toUtf8(std::wstring(launcherVersionText)) + " (";
    EXPECT_EQ(userAgent().rfind(launcher, 0), 0u) << userAgent();
#ifdef _WIN32
    EXPECT_EQ(userAgent().find("Windows"), launcher.size()) << userAgent();
#else
    EXPECT_EQ(userAgent().find("Linux"), launcher.size()) << userAgent();
#endif
    const std::string url = faults_->url("/headers");
    const std::string plain = "User-Agent: " + userAgent() + "\nCache-Control: None\n";
    const std::string fresh = "User-Agent: " + userAgent() + "\nCache-Control: no-cache\n";
    EXPECT_EQ(transfer(Operation::Text, url, trusting()).body, plain);
    EXPECT_EQ(transfer(Operation::Binary, url, trusting()).body, plain);
    TransferRequest noCache;
    noCache.noCache = true;
    std::string body;
    ASSERT_TRUE(getRemoteTextFile(url, &body, noCache, trusting()));
    EXPECT_EQ(body, fresh);
}

} // namespace
} // namespace orvendal
