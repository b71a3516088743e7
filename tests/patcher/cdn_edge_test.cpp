// Launchers behind a CDN edge: a caching nginx (proxy_cache, honouring the
// origin's Cache-Control and, like most CDNs by default, not a client's
// no-cache) between orvendal-run and the origin nginx, which sends the
// README's cache headers with a lifetime of a few seconds for latest.*. A
// release is uploaded to the origin as the README says while launchers run
// one after another; out of order, verify --url says what is wrong.

#include "update_server_fixture.h"

#include "support/child_process.h"
#include "support/test_certificates.h"
#include "transfer/http_transfer.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the origin lets caches keep latest.* and news.*.
constexpr int lifetimeSeconds = 4;
// nginx counts a cached response's age in whole seconds.
constexpr auto clockSlack = std::chrono::seconds(1);

class CdnEdge : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("a.dat", "a of version 1");
        game_.write("data/big.pak", bigFile(1));
        release(1, game_.path(), demoKey("first.key"));
        publishVersion(1, demoKey("first.key"));
        fs::copy(tree_.path() / "patch", origin_.path() / "patch", fs::copy_options::recursive);
        origin_server_ = std::make_unique<NginxServer>(NginxServer::Options{
            .root = origin_.path(),
            .shortLived = "max-age=" + std::to_string(lifetimeSeconds),
            .longLived = "public, max-age=31536000, immutable"});
        edge_ = std::make_unique<NginxServer>(NginxServer::Options{.cachedUpstream = origin_server_->baseUrl()});

        game_.write("a.dat", "a of version 2");
        game_.write("data/big.pak", bigFile(2));
        release(2, game_.path(), demoKey("first.key"));
        publishVersion(2, demoKey("first.key"));
    }

    static std::string bigFile(int version)
    {
        std::string big = patternBytes(2 << 20, 1);
        if (version == 2)
            big.replace(1 << 20, 4096, patternBytes(4096, 2));
        return big;
    }

    // Uploads a file or folder of the publisher's tree to the origin, each
    // file renamed into place whole, as rsync does.
    void upload(const std::string& relative)
    {
        const fs::path from = tree_.path() / relative;
        if (fs::is_directory(from)) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from))
                if (entry.is_regular_file())
                    upload(fs::relative(entry.path(), tree_.path()).string());
            return;
        }
        const fs::path to = origin_.path() / relative;
        fs::create_directories(to.parent_path());
        const fs::path partial = to.string() + ".uploading";
        fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, to);
    }

    // Version 2 in the README's order: content, the version's documents,
    // then latest.txt and, `gap` later, latest.sig.
    void uploadVersionTwo(std::chrono::milliseconds gap)
    {
        for (const char* part : {"patch/2/files", "patch/chunks", "patch/signatures", "patch/2/checksums.txt",
                                 "patch/2/checksums.sig", "patch/2/chunks.txt", "patch/2/chunks.sig"})
            upload(part);
        upload("patch/latest.txt");
        std::this_thread::sleep_for(gap);
        upload("patch/latest.sig");
    }

    struct EdgeRun {
        Clock::time_point started;
        int code = -1;
        int version = 0; // installed whole; 0: neither version whole
        std::string output;
    };

    // One fresh install through the edge.
    EdgeRun runThroughEdge()
    {
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
        EdgeRun run;
        run.started = Clock::now();
        const RunTool& tool = RunTool::get();
        run.code = tool.run({"--dir", tool.path(program_.path()), "--server", edge_->baseUrl(), "--key",
                             tool.path(demoKey("first.pem")), "--ca",
                             tool.path(TestCertificates::get().demoCaCertificate())},
                            &run.output);
        for (int version : {1, 2})
            if (program("Orvendal.ini") == std::to_string(version) &&
                program("a.dat") == "a of version " + std::to_string(version) &&
                program("data/big.pak") == bigFile(version))
                run.version = version;
        return run;
    }

    int verifyThroughEdge(std::string* output) const
    {
        return runCommand({buildTool("tools/publish/orvendal-publish").string(), "verify", "--url", edge_->baseUrl(),
                           "--key", demoKey("first.pem").string(), "--ca",
                           TestCertificates::get().demoCaCertificate().string()},
                          output);
    }

    TempDir origin_;
    std::unique_ptr<NginxServer> origin_server_;
    std::unique_ptr<NginxServer> edge_;
};

// Launchers run one after another while version 2 goes up in the README's
// order, latest.sig half a lifetime after latest.txt: every run installs one
// version whole, none fails, and every run that starts a lifetime after the
// upload ended installs version 2.
TEST_F(CdnEdge, AReleaseUploadedInTheReadmesOrderReachesEveryRunWhole)
{
    std::atomic<bool> uploaded{false};
    Clock::time_point uploadEnded;
    std::thread uploader([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        uploadVersionTwo(std::chrono::milliseconds(lifetimeSeconds * 500));
        uploadEnded = Clock::now();
        uploaded = true;
    });
    std::vector<EdgeRun> runs;
    while (!uploaded || Clock::now() < uploadEnded + std::chrono::seconds(lifetimeSeconds) + 2 * clockSlack)
        runs.push_back(runThroughEdge());
    uploader.join();

    int first = 0;
    int second = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1) + " of " + std::to_string(runs.size()));
        const EdgeRun& run = runs[i];
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.version, 0) << run.output;
        if (run.started > uploadEnded + std::chrono::seconds(lifetimeSeconds) + clockSlack)
            EXPECT_EQ(run.version, 2) << run.output;
        (run.version == 1 ? first : second) += 1;
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
}

// The edge took latest.sig of version 1 half a lifetime before latest.txt of
// version 2: for that half lifetime it serves a pair of two publishes. No
// run fails: each takes the document by the signature under its digest.
TEST_F(CdnEdge, HalvesOfAPairCachedHalfALifetimeApartFailNoRun)
{
    std::string signature;
    TransferOptions options;
    options.extraCaBundle = TestCertificates::get().demoCaPem();
    ASSERT_TRUE(getRemoteTextFile(edge_->baseUrl() + "/patch/latest.sig", &signature, options));
    const Clock::time_point sigCached = Clock::now();
    uploadVersionTwo(std::chrono::milliseconds(0));
    std::this_thread::sleep_until(sigCached + std::chrono::milliseconds(lifetimeSeconds * 500));

    std::vector<EdgeRun> runs;
    while (Clock::now() < sigCached + std::chrono::seconds(lifetimeSeconds) + clockSlack)
        runs.push_back(runThroughEdge());
    int mixed = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1) + " of " + std::to_string(runs.size()));
        EXPECT_EQ(runs[i].code, 0) << runs[i].output;
        EXPECT_EQ(runs[i].version, 2) << runs[i].output;
        if (runs[i].output.find("/patch/latest.txt is taken by the signature under its digest") != std::string::npos)
            ++mixed;
    }
    // The edge did serve the mixed pair.
    EXPECT_GT(mixed, 0);
}

// latest.* uploaded before the version it names: verify --url through the
// edge names what launchers miss; once the rest is up it finds the tree sound.
TEST_F(CdnEdge, VerifyUrlSaysWhatAnUploadOutOfOrderLacks)
{
    upload("patch/latest.txt");
    upload("patch/latest.sig");
    std::string output;
    EXPECT_EQ(verifyThroughEdge(&output), 3) << output;
    EXPECT_NE(output.find("patch/2/checksums.txt: not served (cURL: No error HTTP: 404)"), std::string::npos)
        << output;
    EXPECT_NE(output.find("patch/2/checksums.sig: not served"), std::string::npos) << output;

    uploadVersionTwo(std::chrono::milliseconds(0));
    EXPECT_EQ(verifyThroughEdge(&output), 0) << output;
    EXPECT_NE(output.find("sound as served (game version 2, 2 files)"), std::string::npos) << output;
}

} // namespace
} // namespace orvendal::test
