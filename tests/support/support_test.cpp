// The test servers and process helpers that other tests build on: they must
// serve what they are given, report what they saw, and leave nothing running.

#include "support/child_process.h"
#include "support/delay_proxy.h"
#include "support/fault_server.h"
#include "support/loopback_port.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/unprivileged.h"

#include "platform/message_box.h"
#include "transfer/http_transfer.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

using namespace std::chrono_literals;

// Passes the demo CA as an extra bundle, so that transfers accept the certificate the local nginx
// presents.
TransferOptions trustingDemoCa()
{
    TransferOptions options;
    options.extraCaBundle = TestCertificates::get().demoCaPem();
    return options;
}

// Gone, or dead and only waiting for whoever adopted it to reap it.
bool processGone(pid_t pid, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        // readFile gives empty text for a file it cannot open, so an empty result means the /proc
        // entry has gone.
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        // The process name stands in parentheses and may itself hold a ')', so the state letter is
        // looked for after the last one: "12 (a) b) Z 1" still yields ") Z".
        auto afterName = stat.rfind(')');
        if (stat.empty() || (afterName != std::string::npos && stat.compare(afterName, 3, ") Z") == 0))
            return true;
        // Tested after the state, so even a wait of zero looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Malformed escapes must come through unchanged, and a plus sign must not become a space.
TEST(PercentDecode, DecodesWellFormedEscapesOnly)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The expected text for "%00" is built with an explicit length of 3, because a plain literal
    // would end at its zero byte.
    const Case cases[] = {
        {"/a%20b", "/a b"},     {"/%e9%C3%A9", "/\xE9\xC3\xA9"}, {"/%zz", "/%zz"},
        {"/end%2", "/end%2"},   {"100%", "100%"},               {"/%00x", std::string("/\0x", 3)},
        {"/plain+text", "/plain+text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(NginxServer, ServesTheTreeAndLogsEachRequest)
{
    initTransfers();
    TempDir tree;
    tree.write("a b.txt", "hello");
    NginxServer server(tree.path());
    std::string body;
    // The query must not take part in finding the file: the name on disk is "a b.txt", without
    // "?x=1".
    ASSERT_TRUE(getRemoteTextFile(server.baseUrl() + "/a%20b.txt?x=1", &body, trustingDemoCa()));
    EXPECT_EQ(body, "hello");
    // This presenter does nothing, so a message box raised by the failing fetch shows nothing; the
    // previous presenter is put back straight afterwards.
    orvendal::platform::MessageBoxPresenter quiet = [](const std::string&, const std::string&,
                                                       orvendal::platform::MessageBoxIcon) {};
    auto previous = orvendal::platform::setMessageBoxPresenter(quiet);
    EXPECT_FALSE(getRemoteTextFile(server.baseUrl() + "/missing", &body, trustingDemoCa()));
    orvendal::platform::setMessageBoxPresenter(previous);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 200);
    EXPECT_EQ(requests[0].method, "GET");
    // The target keeps the escapes and the query as sent, while the path is decoded and has no
    // query. Counting below goes by the decoded path.
    EXPECT_EQ(requests[0].target, "/a%20b.txt?x=1");
    EXPECT_EQ(requests[0].path, "/a b.txt");
    EXPECT_EQ(requests[0].bodyBytes, 5);
    EXPECT_EQ(requests[1].status, 404);
    EXPECT_EQ(server.requestCount("/a b.txt"), 1);

    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
}

// The proxy passes TLS through byte for byte, in both directions, and makes
// the server as far away as asked: a new connection pays one round trip
// before the TLS handshake's own, a request on an open one pays one.
TEST(DelayProxy, RelaysBothWaysAfterTheDelay)
{
    initTransfers();
    TempDir tree;
    // The odd 5 bytes keep the size off any round buffer boundary. The pattern repeats every 251
    // bytes, so a block that is lost, doubled or moved by 4096 bytes (80 more than 16 x 251) shows
    // up in the comparison.
    std::string big(3 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    tree.write("big.bin", big);
    tree.write("small.txt", "small");
    NginxServer server(tree.path());
    // The delay applies to each direction, so one round trip through the proxy costs 2 x 25 = 50
    // ms.
    DelayProxy far(server.port(), 25ms);
    const std::string base = "https://localhost:" + std::to_string(far.port());

    TransferSession session;
    TransferOptions options = trustingDemoCa();
    // Both transfers share this session so that the second can reuse the first one's connection;
    // the timing and the connection count below rest on that.
    options.session = &session;
    std::string body;
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(getRemoteTextFile(base + "/small.txt", &body, options));
    const auto first = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(body, "small");
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(getRemoteTextFile(base + "/big.bin", &body, options));
    const auto second = std::chrono::steady_clock::now() - started;
    // Compared inside EXPECT_TRUE, so that a mismatch does not print three megabytes.
    EXPECT_TRUE(body == big);

    // Connection (2 x 25 ms), TLS 1.3 handshake and the request (2 round trips).
    EXPECT_GE(first, 150ms);
    // The connection is already open, so one round trip of 50 ms remains. Only lower bounds are
    // checked, since a busy machine can add any amount of time.
    EXPECT_GE(second, 50ms);
    EXPECT_EQ(far.connectionCount(), 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(NginxServer, TakesAFixedPortAndReportsOneInUse)
{
    TempDir tree;
    const std::uint16_t port = freeLoopbackPort();
    // Options is filled by position here (root, certificate, port), so reordering its members
    // would change what these braces mean.
    NginxServer first({tree.path(), TestCertificates::get().trusted(), port});
    EXPECT_EQ(first.port(), port);
    EXPECT_EQ(first.baseUrl("patch1.localhost"), "https://patch1.localhost:" + std::to_string(port));
    EXPECT_THROW(NginxServer({tree.path(), TestCertificates::get().trusted(), port}), std::runtime_error);
    EXPECT_TRUE(acceptsConnections(port)) << "the failed second start must not disturb the first";
    // A port some other program holds is refused as well.
    ClosedLoopbackPort held;
    // This port is taken but accepts no connections, so a check that merely tried to connect would
    // miss it.
    EXPECT_THROW(NginxServer({tree.path(), TestCertificates::get().trusted(), held.port()}), std::runtime_error);
}

TEST(Servers, LeaveNothingListeningWhenTheyGo)
{
    // The ports are copied out of the inner block because both servers are destroyed at its end,
    // before the last two checks.
    TempDir tree;
    std::uint16_t nginxPort = 0;
    std::uint16_t faultPort = 0;
    {
        NginxServer nginx(tree.path());
        FaultServer faults;
        nginxPort = nginx.port();
        faultPort = faults.port();
        // Shows that both ports did answer, without which the refusals below would prove nothing.
        EXPECT_TRUE(acceptsConnections(nginxPort));
        EXPECT_TRUE(acceptsConnections(faultPort));
    }
    EXPECT_FALSE(acceptsConnections(nginxPort));
    EXPECT_FALSE(acceptsConnections(faultPort));
}

TEST(ClosedLoopbackPort, RefusesConnections)
{
    ClosedLoopbackPort closed;
    EXPECT_NE(closed.port(), 0);
    EXPECT_FALSE(acceptsConnections(closed.port()));
}

TEST(ChildProcess, StopKillsAProcessThatIgnoresTheSignalAndEverythingItStarted)
{
    ChildProcess::Options output;
    output.pipeStdout = true;
    // An ignored signal stays ignored across fork and exec, so the sleep ignores TERM as the shell
    // does. The shell prints the sleeper's pid, then waits so that it stays alive until stopped.
    ChildProcess shell({"sh", "-c", "trap '' TERM; sleep 60 & echo $!; wait"}, output);
    // The line is printed after the trap is set, so once it has been read the shell is known to
    // ignore TERM.
    auto line = shell.readLine(10s);
    ASSERT_TRUE(line);
    const pid_t sleeper = std::stoi(*line);
    EXPECT_TRUE(shell.running());
    // TERM has no effect here, so after the 200 ms of grace only SIGKILL can end the shell, and
    // the status must say so.
    int status = shell.stop(SIGTERM, 200ms);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(shell.running());
    // The sleeper is the shell's child, not this process's, so it cannot be waited for and is
    // watched through /proc instead.
    EXPECT_TRUE(processGone(sleeper, 5s));
}

TEST(RunCommand, ReportsExitCodeAndOutput)
{
    struct Case {
        std::vector<std::string> argv;
        int code;
        std::string output;
    };
    // Standard error is expected in the same output as standard out. A death by signal is reported
    // as 128 plus its number, so SIGKILL (9) gives 137.
    const Case cases[] = {
        {{"true"}, 0, ""},
        {{"sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
        {{"sh", "-c", "kill -9 $$"}, 128 + SIGKILL, ""},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(runCommand(c.argv, &output), c.code) << c.argv.back();
        EXPECT_EQ(output, c.output);
    }
    // A program that cannot be started throws instead of giving an exit code.
    EXPECT_THROW(runCommand({"/nonexistent/program"}), std::runtime_error);
}

TEST(RunUnprivileged, RunsAsAnotherUser)
{
    // The callback's return value comes back as the result. 7 cannot be mistaken for plain success
    // (0) or for the callback's own failure value (1).
    EXPECT_EQ(runUnprivileged([] { return ::geteuid() != 0 && ::getegid() != 0 ? 7 : 1; }), 7);
}

} // namespace
} // namespace orvendal::test
