// Runs whose server goes away and comes back, as a player's network does:
// nginx stopped and started again on the same port. The run waits for it by
// itself and goes on where it stopped, with no box; a failure that will not
// pass (a certificate) still shows its box at once.

#include "update_server_fixture.h"

#include "patcher/transfer_boxes.h"
#include "platform/text_encoding.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LostConnectionRun : public UpdateServerFixture {
protected:
    // nginx on the fixture's port again, serving the tree at `bytesPerSecond` (0: unlimited).
    std::unique_ptr<NginxServer> serveOnTheSamePort(std::uint16_t port, std::int64_t bytesPerSecond = 0)
    {
        return std::make_unique<NginxServer>(
            NginxServer::Options{.root = tree_.path(), .port = port, .bytesPerSecond = bytesPerSecond});
    }

    static std::int64_t sentOf(const NginxServer& server, const std::string& path)
    {
        std::int64_t bytes = 0;
        for (const ServedRequest& request : server.requests())
            if (request.path == path)
                bytes += request.bodyBytes;
        return bytes;
    }
};

TEST_F(LostConnectionRun, AServerGoneForFortySecondsInTheMiddleOfADownloadIsWaitedOut)
{
    constexpr std::size_t size = 64u * 1024 * 1024;
    game_.write("big.dat", randomBytes(size, 7));
    release(5, game_.path(), demoKey("first.key"));
    publishVersion(5, demoKey("first.key"));
    const std::string copyPath = "/patch/5/files/big.dat.gz";
    const std::int64_t copySize = static_cast<std::int64_t>(fs::file_size(tree_.path() / "patch/5/files/big.dat.gz"));
    const std::uint16_t port = server_->port();
    // Slow enough to be cut in the middle.
    server_.reset();
    server_ = serveOnTheSamePort(port, 8 * 1024 * 1024);

    PatcherEnvironment environment = this->environment();
    environment.transfer.connectionWaitMs = 120000;
    Patcher patcher(environment);
    auto run = std::async(std::launch::async, [&] { return runPatcher(patcher); });

    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (patcher.bytesDone < copySize / 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(patcher.bytesDone.load(), copySize / 4) << "the download did not get under way";
    std::unique_ptr<NginxServer> gone = std::move(server_);
    gone->stop();
    const std::int64_t beforeTheCut = patcher.bytesDone;

    // While the server is gone the file's bar says the run waits for it.
    bool saidWaiting = false;
    const auto back = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < back) {
        saidWaiting = saidWaiting || patcher.fileRetrySeconds < 0;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(saidWaiting);
    EXPECT_NE(patcher.state.load(), PatcherState::DownloadFailed) << "gave up while the server was gone";
    server_ = serveOnTheSamePort(port);

    ASSERT_EQ(run.wait_for(120s), std::future_status::ready);
    const RunOutcome outcome = run.get();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.state, PatcherState::Finished) << platform::toUtf8(outcome.message);
    EXPECT_TRUE(boxes().empty()) << boxes().front();
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_EQ(program("big.dat").size(), size);

    // Only the rest came after the server was back, and little was sent twice.
    const std::int64_t afterwards = sentOf(*server_, copyPath);
    const std::int64_t before = std::max(sentOf(*gone, copyPath), beforeTheCut);
    EXPECT_LE(afterwards, copySize - beforeTheCut + copySize / 10);
    EXPECT_LE(before + afterwards, copySize + copySize / 10);
}

TEST_F(LostConnectionRun, NoServerAtTheStartAndOneTwentySecondsLaterEndsWellWithoutABox)
{
    game_.write("a.dat", "a");
    game_.write("b.dat", patternBytes(300000, 2));
    release(5, game_.path(), demoKey("second.key"));
    publishVersion(5, demoKey("second.key"));
    const std::uint16_t port = server_->port();
    const std::string server = deploymentUrl();
    server_->stop();

    // orvendal-run waits as the product does (ten minutes at most).
    const RunTool& tool = RunTool::get();
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&] {
        return tool.run({"--dir", tool.path(program_.path()), "--server", server, "--key",
                         tool.path(demoKey("second.pem")), "--ca",
                         tool.path(TestCertificates::get().demoCaCertificate())},
                        &output);
    });
    std::this_thread::sleep_for(20s);
    ASSERT_EQ(run.wait_for(0s), std::future_status::timeout) << "gave up before the server came:\n" << output;
    server_ = serveOnTheSamePort(port);
    ASSERT_EQ(run.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(run.get(), 0) << output;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 80s);
    EXPECT_NE(output.find("Waiting for the connection"), std::string::npos) << output;
    EXPECT_EQ(output.find("cURL error"), std::string::npos) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    EXPECT_EQ(program("b.dat"), patternBytes(300000, 2));
}

TEST_F(LostConnectionRun, ACertificateThatIsRefusedShowsItsBoxAtOnce)
{
    game_.write("a.dat", "a");
    release(5, game_.path(), demoKey("first.key"));
    publishVersion(5, demoKey("first.key"));
    server_ = std::make_unique<NginxServer>(
        NginxServer::Options{.root = tree_.path(), .certificate = TestCertificates::get().untrusted()});

    PatcherEnvironment environment = this->environment();
    environment.transfer.connectionWaitMs = orvendal::connectionWaitMs;
    Patcher patcher(environment);
    const auto started = std::chrono::steady_clock::now();
    const RunOutcome outcome = runPatcher(patcher);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_EQ(outcome.state, PatcherState::ServerUnreachable);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front().find("cURL error - getRemoteTextFile: " + std::string(untrustedServerText)), 0u)
        << boxes().front();
}

} // namespace
} // namespace orvendal::test
