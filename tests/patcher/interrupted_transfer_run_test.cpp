// Whole runs against a server that fails on the way: nginx serves the
// release and hands one gzip copy to a fault server behind it, and nginx's
// own log counts what reached the launcher. A body cut at half is finished
// in the same run without sending it twice; a 503 with Retry-After is waited
// out; a server that never honours ranges costs only a restart.

#include "update_server_fixture.h"

#include "support/fault_server.h"

#include <chrono>
#include <filesystem>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

class InterruptedTransferRun : public UpdateServerFixture {
protected:
    // Releases `content` as version 5's only file, big.dat, and serves its
    // copy from the fault server's `fault` (a path and query, without the file).
    void releaseServedBy(const std::string& content, const std::string& fault)
    {
        game_.write("big.dat", content);
        release(5, game_.path(), demoKey("first.key"));
        publishVersion(5, demoKey("first.key"));
        copy_ = tree_.path() / "patch/5/files/big.dat.gz";
        serveWith({{"/patch/5/files/big.dat.gz", faults_.url(fault + "&file=" + copy_.string())}});
    }

    // Body bytes nginx sent for the copy over all requests, and how many requests.
    std::pair<std::int64_t, int> copySent() const
    {
        std::int64_t bytes = 0;
        int requests = 0;
        for (const ServedRequest& request : server_->requests())
            if (request.path == "/patch/5/files/big.dat.gz") {
                bytes += request.bodyBytes;
                ++requests;
            }
        return {bytes, requests};
    }

    FaultServer faults_;
    fs::path copy_;
};

TEST_F(InterruptedTransferRun, ABodyCutAtHalfIsFinishedInTheSameRunNotSentTwice)
{
    const std::string content = randomBytes(64 * 1024 * 1024, 64);
    releaseServedBy(content, "/resumable?key=half");
    RunOutcome outcome = runOnce();
    EXPECT_EQ(outcome.state, PatcherState::Finished);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(program("big.dat") == content);
    const auto [bytes, requests] = copySent();
    EXPECT_EQ(requests, 2);
    EXPECT_LT(static_cast<double>(bytes), 1.1 * static_cast<double>(fs::file_size(copy_)));
}

TEST_F(InterruptedTransferRun, PassingFailuresCostNoBoxAndNoFailedFile)
{
    struct Case {
        const char* name;
        std::string fault;
        double mostSent; // body bytes over all requests, as a share of the copy
    };
    const Case cases[] = {
        {"503 with Retry-After: 2, then the copy", "/flaky?key=busy&failures=1&code=503&retry_after=2", 1.0},
        {"ranges never honoured: the cut copy starts again", "/resumable?key=norange&ranges=0", 1.5},
    };
    const std::string content = randomBytes(1024 * 1024, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
        releaseServedBy(content, c.fault);
        const auto started = std::chrono::steady_clock::now();
        RunOutcome outcome = runOnce();
        EXPECT_EQ(outcome.state, PatcherState::Finished);
        EXPECT_TRUE(boxes().empty());
        EXPECT_TRUE(outcome.reports.empty());
        EXPECT_TRUE(program("big.dat") == content);
        const auto [bytes, requests] = copySent();
        EXPECT_EQ(requests, 2);
        // Besides the copy, at most an error page ("busy").
        EXPECT_LE(static_cast<double>(bytes), c.mostSent * static_cast<double>(fs::file_size(copy_)) + 16);
        if (c.fault.find("retry_after=2") != std::string::npos) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        }
    }
}

} // namespace
} // namespace orvendal::test
