// A staged rollout end to end: version documents made by the real
// orvendal-publish, served by nginx, read by launchers inside and outside
// the share. The Windows test suite runs the RunTool tests against the
// Windows build's orvendal-run.exe under Wine, with the same expectations.

#include "update_server_fixture.h"

#include "patcher/rollout_bucket.h"
#include "patcher/staged_rollout.h"
#include "support/stderr_capture.h"
#include "support/test_certificates.h"

#include <filesystem>
#include <random>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

class RunToolRollout : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("a.dat", "seven");
        release(7, game_.path(), demoKey("first.key"));
        publishVersion(7, demoKey("first.key"));
    }

    void releaseEight()
    {
        game_.write("a.dat", "eight");
        game_.write("b.dat", "new in eight");
        release(8, game_.path(), demoKey("first.key"));
    }

    // One run of the tool for `dir`.
    int runTool(const TempDir& dir, std::string* output, const std::vector<std::string>& extra = {})
    {
        const RunTool& tool = RunTool::get();
        std::vector<std::string> words{"--dir", tool.path(dir.path()), "--server", deploymentUrl(), "--key",
                                       tool.path(demoKey("first.pem")), "--ca",
                                       tool.path(TestCertificates::get().demoCaCertificate())};
        words.insert(words.end(), extra.begin(), extra.end());
        return tool.run(words, output);
    }

    // The version `dir` holds, by its files and settings file: 7, 8, or 0
    // for anything else.
    static int installedIn(const TempDir& dir)
    {
        const std::string settings = dir.read("Orvendal.ini");
        if (settings == "7" && dir.read("a.dat") == "seven" && !fs::exists(dir.path() / "b.dat"))
            return 7;
        if (settings == "8" && dir.read("a.dat") == "eight" && dir.read("b.dat") == "new in eight")
            return 8;
        return 0;
    }
};

TEST_F(RunToolRollout, InstallationsMoveWhenTheirBucketIsInsideTheShare)
{
    // Two installations on 7 and two fresh ones, each with a bucket drawn.
    TempDir inside, outside, freshInside, freshOutside;
    std::string output;
    for (const TempDir* dir : {&inside, &outside}) {
        ASSERT_EQ(runTool(*dir, &output), 0) << output;
        ASSERT_EQ(installedIn(*dir), 7);
    }
    inside.write("rollout_bucket.txt", "10");
    outside.write("rollout_bucket.txt", "90");
    freshInside.write("rollout_bucket.txt", "20");
    freshOutside.write("rollout_bucket.txt", "70");

    releaseEight();
    publishVersion(8, demoKey("first.key"), {"--rollout", "50"});
    for (const TempDir* dir : {&inside, &outside, &freshInside, &freshOutside}) {
        output.clear();
        EXPECT_EQ(runTool(*dir, &output), 0) << output;
    }
    EXPECT_EQ(installedIn(inside), 8);
    EXPECT_EQ(installedIn(outside), 7);
    EXPECT_EQ(installedIn(freshInside), 8);
    EXPECT_EQ(installedIn(freshOutside), 7);

    // Lowered, the share moves nobody back, not even a repair.
    publishVersion(8, demoKey("first.key"), {"--rollout", "5"});
    output.clear();
    EXPECT_EQ(runTool(inside, &output), 0) << output;
    EXPECT_NE(output.find("Latest version already installed!"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(runTool(freshInside, &output, {"--repair"}), 0) << output;
    EXPECT_NE(output.find("All files have been checked and are up to date!"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(runTool(outside, &output), 0) << output;
    EXPECT_EQ(installedIn(inside), 8);
    EXPECT_EQ(installedIn(freshInside), 8);
    EXPECT_EQ(installedIn(outside), 7);

    // At 100 the rest move, and a new installation of any bucket gets 8.
    publishVersion(8, demoKey("first.key"), {"--rollout", "100"});
    TempDir fresh;
    fresh.write("rollout_bucket.txt", "99");
    for (const TempDir* dir : {&outside, &freshOutside, &fresh}) {
        output.clear();
        EXPECT_EQ(runTool(*dir, &output), 0) << output;
        EXPECT_EQ(installedIn(*dir), 8);
    }
    // The buckets were kept, not drawn again.
    EXPECT_EQ(outside.read("rollout_bucket.txt"), "90");
    EXPECT_EQ(fresh.read("rollout_bucket.txt"), "99");
}

// An installation that has never drawn draws once, at the first rollout it
// meets, and keeps the bucket.
TEST_F(RunToolRollout, AnInstallationDrawsItsBucketAtTheFirstRollout)
{
    TempDir dir;
    std::string output;
    ASSERT_EQ(runTool(dir, &output), 0) << output;
    EXPECT_FALSE(fs::exists(dir.path() / "rollout_bucket.txt")) << "no rollout, no draw";
    releaseEight();
    publishVersion(8, demoKey("first.key"), {"--rollout", "30"});
    ASSERT_EQ(runTool(dir, &output), 0) << output;
    const std::string bucket = dir.read("rollout_bucket.txt");
    ASSERT_FALSE(bucket.empty());
    EXPECT_EQ(installedIn(dir), std::stoi(bucket) < 30 ? 8 : 7) << "bucket " << bucket;
    ASSERT_EQ(runTool(dir, &output), 0) << output;
    EXPECT_EQ(dir.read("rollout_bucket.txt"), bucket);
}

// 200 installations reading the real documents as the launcher does, each
// drawing its bucket once into its own program directory. Their draws come
// from a seeded generator, so that the split is the same at every run; the
// system's source is judged in RolloutBucket.InstallationsDrawApart.
class StagedRolloutSplit : public RunToolRollout {};

TEST_F(StagedRolloutSplit, FollowsTheShareOn200Installations)
{
    releaseEight();
    TempDir programs;
    std::mt19937 generator(2027);
    std::vector<std::int32_t> installed(200, 7);
    StderrCapture log;
    auto publishedNow = [&] {
        Patcher patcher(environment());
        PublishedVersion published;
        EXPECT_TRUE(patcher.checkForUpdates(baseUrl() + "/patch", published));
        return published;
    };
    const struct {
        int percent;
        int expectedOn8; // the share of 200, within a few percent
    } steps[] = {{10, 20}, {30, 60}, {60, 120}, {20, 120}, {100, 200}};
    int before = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.percent);
        publishVersion(8, demoKey("first.key"), {"--rollout", std::to_string(step.percent)});
        const PublishedVersion published = publishedNow();
        // At 100 the rollout is over: game_version names 8 for everyone.
        ASSERT_EQ(published.gameVersion, step.percent == 100 ? 8 : 7);
        ASSERT_EQ(published.rolloutVersion, step.percent == 100 ? 0 : 8);
        int on8 = 0;
        for (std::size_t i = 0; i < installed.size(); ++i) {
            const fs::path program = programs.path() / std::to_string(i);
            fs::create_directories(program);
            const PublishedVersion taken = versionForInstallation(published, installed[i], [&] {
                return rolloutBucket(widePath(program), [&] { return static_cast<std::uint32_t>(generator()); });
            });
            ASSERT_GE(taken.gameVersion, installed[i]) << "moved back";
            installed[i] = std::max(installed[i], taken.gameVersion);
            on8 += installed[i] == 8;
        }
        EXPECT_NEAR(on8, std::max(step.expectedOn8, before), 10) << "of 200 on version 8";
        EXPECT_GE(on8, before);
        before = on8;
    }
}

} // namespace
} // namespace orvendal::test
