// What the player sees of a transfer that failed for good: the box a real
// failure of each kind shows, which failures show none, one box behind a
// gate, and boxes of transfers that ran at once in their old order.

#include "patcher/transfer_boxes.h"

#include "support/loopback_port.h"
#include "transfer/http_transfer_fixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace orvendal {
namespace {

using namespace std::chrono_literals;
using test::StderrCapture;
using transfer_test::Box;
using transfer_test::BoxCapture;

// Checks which failed transfers put a message box before the player, with what text, and in what
// order. Transfers run against local test servers and hand back a result; a separate call,
// showTransferFailure or showFetchFailures, turns that result into a box or into nothing. The
// servers are started once and shared by the whole suite, while the download directory and the
// captured boxes belong to one test. Options passed with the result can silence a box, limit
// several failures to one through a gate, or hold a box back until earlier steps are over.
class TransferBoxes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        initTransfers();
        servers_ = test::startTransferServers();
    }
    static void TearDownTestSuite() { servers_.reset(); }

    static TransferOptions trusting()
    {
        TransferOptions options;
        options.extraCaBundle = servers_->demoCaPem;
        options.stallLimitMs = 1000;
        // With a single attempt the first failure is final, and the stall limit of 1000 ms is what
        // the silence case later reads back as "more than 1 s".
        options.attempts = 1;
        options.connectionWaitMs = 0;
        return options;
    }

    // The server answers this in full, so the library reports "No error" and only the HTTP status
    // makes it a failure.
    static std::string missing() { return servers_->faults->url("/status/404"); }

    // The body is dropped on return; the result alone is what showTransferFailure needs.
    TransferResult fetchDocument(const std::string& url, const TransferOptions& options = trusting())
    {
        std::string body;
        return getRemoteTextFile(url, &body, options);
    }

    static inline std::unique_ptr<test::TransferServers> servers_;
    test::TempDir downloads_;
    BoxCapture boxes_;
};

// Each case runs twice, as a document and as a file download, and must differ only in the
// operation named by the box's title.
TEST_F(TransferBoxes, EachFailureOnTheWayShowsTheBoxOfItsOperation)
{
    test::ClosedLoopbackPort closed;
    TransferOptions smallCap = trusting();
    // One byte less than the 4096 the server is asked for, so the limit is passed while the status
    // is still 200.
    smallCap.maxDocumentBytes = 4095;
    struct Case {
        const char* name;
        std::string url;
        TransferOptions options;
        // 0 where no HTTP answer arrived before the failure.
        long status;
        std::string message; // empty: the library's own, whatever it is
        const char* firstLine;
    };
    const Case cases[] = {
        {"nothing listens", "https://127.0.0.1:" + std::to_string(closed.port()) + "/patch/latest.txt", trusting(), 0, {},
         unreachableServerText},
        {"an untrusted certificate", servers_->untrusted->baseUrl() + "/patch/latest.txt", trusting(), 0, {},
         untrustedServerText},
        {"a status", missing(), trusting(), 404, "No error", refusingServerText},
        {"a body over its limit", servers_->faults->url("/bytes?size=4096"), smallCap, 200,
         "The response is larger than the 4095 bytes expected", refusingServerText},
        {"silence", servers_->faults->url("/stall?headers=0"), trusting(), 0,
         "Nothing was received for more than 1 s", unreachableServerText},
    };
    for (const Case& c : cases) {
        for (bool download : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (download ? " (file)" : " (document)"));
            // A download's limit is its listed size.
            TransferRequest request;
            request.maxBytes = static_cast<std::int64_t>(c.options.maxDocumentBytes);
            std::string body;
            const TransferResult result =
                download ? downloadBinaryFile(c.url, downloads_.wide() + L"/out.bin", request, c.options)
                         : getRemoteTextFile(c.url, &body, c.options);
            ASSERT_FALSE(result);
            EXPECT_TRUE(boxes_.boxes().empty()) << "the transfer itself showed a box";

            showTransferFailure(result);
            const std::vector<Box> shown = boxes_.boxes();
            // Emptied on each turn, so that the count of one below covers this transfer alone.
            boxes_.clear();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, download ? "cURL error - downloadBinaryFile" : "cURL error - getRemoteTextFile");
            EXPECT_EQ(shown[0].icon, platform::MessageBoxIcon::Error);
            const std::string head = std::string(c.firstLine) + "\n\nURL: " + c.url + "\n\ncURL: ";
            const std::string tail = "\nHTTP: " + std::to_string(c.status);
            const std::string& text = shown[0].text;
            // The text must be longer than head and tail together: this proves that a message
            // stands between them and keeps the unsigned subtraction below from wrapping around.
            ASSERT_GT(text.size(), head.size() + tail.size()) << text;
            EXPECT_EQ(text.substr(0, head.size()), head) << text;
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
            // What is left between head and tail is the library's message. For the 404 case the
            // head ends in "cURL: ", the tail is a line break and "HTTP: 404", and "No error"
            // remains.
            const std::string message = text.substr(head.size(), text.size() - head.size() - tail.size());
            if (!c.message.empty())
                EXPECT_EQ(message, c.message);
            else
                EXPECT_NE(message, "No error");
        }
    }
}

TEST_F(TransferBoxes, ALocalFailureAStopAndAQuietTurnShowNothing)
{
    // Set before the fetch begins, so the transfer finds itself stopped from the start.
    std::atomic<bool> stop{true};
    TransferOptions stopped = trusting();
    stopped.stop = &stop;
    // A directory already stands where the download would put its file, which makes the failure a
    // local one.
    std::filesystem::create_directories(downloads_.path() / "taken");
    // In order: no string to receive the body, a target that is a directory, a stopped fetch, and
    // a fetch that succeeds. The first three use the 404 address, so treating them as an ordinary
    // refusal would show a box.
    const TransferResult results[] = {
        getRemoteTextFile(missing(), nullptr, trusting()),
        downloadBinaryFile(missing(), downloads_.wide() + L"/taken", {}, trusting()),
        fetchDocument(missing(), stopped),
        fetchDocument(servers_->nginx->baseUrl() + "/patch/latest.txt"),
    };
    for (const TransferResult& result : results)
        showTransferFailure(result);
    // The same failure shows a box with default options; here noBox alone keeps it quiet.
    showTransferFailure(fetchDocument(missing()), noBox);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// A server that dies in the middle of an update shows one box, not one per
// file; the others are in the log with the box's text.
TEST_F(TransferBoxes, OnlyTheFirstFailureBehindAGateShowsItsBox)
{
    FailureBoxGate gate;
    StderrCapture log;
    for (int i = 0; i < 3; ++i)
        showTransferFailure(fetchDocument(missing()), {&gate});
    // A failure without the gate is not affected by it.
    showTransferFailure(fetchDocument(missing()));
    const std::string logged = log.text();

    const std::vector<Box> shown = boxes_.boxes();
    // One box from the three failures behind the gate and one from the failure without it.
    ASSERT_EQ(shown.size(), 2u);
    for (const Box& box : shown)
        EXPECT_EQ(box.text, std::string(refusingServerText) + "\n\n" +
                                transfer_test::failureText(missing(), "No error", 404));
    std::size_t quiet = 0;
    // Stepping one past each match keeps find from returning the same place again.
    for (std::size_t at = 0; (at = logged.find("(box not shown", at)) != std::string::npos; ++at)
        ++quiet;
    EXPECT_EQ(quiet, 2u) << logged;
    EXPECT_NE(logged.find("URL: " + missing() + "  cURL: No error HTTP: 404"), std::string::npos) << logged;
}

// Documents fetched at once keep the order of their boxes: a later step's
// failure waits until every earlier step is over, and the documents of one
// fetch show their first failure, or each, as asked.
TEST_F(TransferBoxes, BoxesOfTransfersRunAtOnceComeInTheirOrder)
{
    // The query strings change only the address, which lets the boxes be told apart by their text.
    const std::string first = servers_->faults->url("/status/404?first");
    const std::string second = servers_->faults->url("/status/500?second");
    BoxOrder order;
    std::thread later([&] { showTransferFailure(fetchDocument(second), {nullptr, &order, 1}); });
    // Gives the other thread time to fetch, fail and reach its wait for step 0.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(boxes_.boxes().empty()) << "a later step's box came before an earlier step was over";
    showTransferFailure(fetchDocument(first), {nullptr, &order, 0});
    // Showing step 0's box does not end the step; without this call step 1 would keep waiting and
    // the join below would not return.
    order.finish(0);
    later.join();
    std::vector<Box> shown = boxes_.boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find("?first"), std::string::npos);
    EXPECT_NE(shown[1].text.find("?second"), std::string::npos);

    const std::string fine = servers_->nginx->baseUrl() + "/patch/latest.txt";
    struct Case {
        FetchedBoxes boxes;
        std::vector<std::string> urls;
        std::vector<std::string> shown;
    };
    // The 500 address is listed before the 404 one, so the expected order follows the list. In the
    // first case the good document is passed over, the 500 shows its box and the 404 shows none.
    const Case cases[] = {
        {FetchedBoxes::UpToFirstFailure, {fine, second, first}, {second}},
        {FetchedBoxes::EveryFailure, {fine, second, first}, {second, first}},
        {FetchedBoxes::UpToFirstFailure, {fine, fine}, {}},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        // Sized in full beforehand, because each fetch keeps a pointer to its string and a growing
        // vector would move them.
        std::vector<std::string> bodies(c.urls.size());
        std::vector<DocumentFetch> fetches;
        for (std::size_t i = 0; i < c.urls.size(); ++i)
            fetches.push_back({c.urls[i], &bodies[i]});
        showFetchFailures(getRemoteTextFiles(fetches, trusting()), c.boxes);
        shown = boxes_.boxes();
        ASSERT_EQ(shown.size(), c.shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i].text.find("\n\nURL: " + c.shown[i] + "\n"), std::string::npos) << shown[i].text;
    }
}

} // namespace
} // namespace orvendal
