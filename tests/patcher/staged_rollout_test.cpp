// A staged rollout on the launcher's side: the bucket an installation draws
// once and keeps, and which version a rollout gives it.

#include "patcher/rollout_bucket.h"
#include "patcher/staged_rollout.h"

#include "support/stderr_capture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

TEST(RolloutBucket, IsDrawnOnceAndKeptInTheProgramDirectory)
{
    test::TempDir dir;
    EXPECT_EQ(rolloutBucket(dir.wide(), [] { return 1234u; }), 34);
    EXPECT_EQ(dir.read("rollout_bucket.txt"), "34");
    EXPECT_EQ(rolloutBucket(dir.wide(), [] { return 99u; }), 34) << "drawn again";
    EXPECT_EQ(rolloutBucket(dir.wide()), 34);
}

// What the launcher did not write is no bucket: it is drawn anew.
TEST(RolloutBucket, DrawsAgainOverAFileThatHoldsNoBucket)
{
    for (const char* content : {"", "100", "07", "-1", "5\n", "x", " 5"}) {
        SCOPED_TRACE(content);
        test::TempDir dir;
        dir.write("rollout_bucket.txt", content);
        EXPECT_EQ(rolloutBucket(dir.wide(), [] { return 42u; }), 42);
        EXPECT_EQ(dir.read("rollout_bucket.txt"), "42");
    }
    test::TempDir dir;
    for (const char* content : {"0", "9", "99"}) {
        dir.write("rollout_bucket.txt", content);
        EXPECT_EQ(rolloutBucket(dir.wide(), [] { return 42u; }), std::stoi(content));
    }
}

// A program directory that cannot be written still gets a bucket for the run.
TEST(RolloutBucket, AProgramDirectoryThatCannotHoldItStillGetsOne)
{
    test::TempDir dir;
    const fs::path missing = dir.path() / "gone";
    test::StderrCapture log;
    EXPECT_EQ(rolloutBucket(test::widePath(missing), [] { return 7u; }), 7);
    EXPECT_NE(log.text().find("could not be kept"), std::string::npos) << log.text();
}

// The system's random source, as each installation uses it: installations
// do not all draw alike (an odd platform's random_device might). With 200
// fair draws of 100 buckets about 87 differ; fewer than 50 would take some
// forty standard deviations.
TEST(RolloutBucket, InstallationsDrawApart)
{
    test::TempDir dir;
    test::StderrCapture log;
    std::set<int> drawn;
    for (int i = 0; i < 200; ++i) {
        const fs::path program = dir.path() / std::to_string(i);
        fs::create_directory(program);
        const int bucket = rolloutBucket(test::widePath(program));
        ASSERT_GE(bucket, 0);
        ASSERT_LT(bucket, rolloutBuckets);
        drawn.insert(bucket);
    }
    EXPECT_GE(drawn.size(), 50u);
}

PublishedVersion rolloutOf8To(int percent)
{
    PublishedVersion published;
    published.gameVersion = 7;
    published.fileListDigest = "list7";
    published.chunkListDigest = "chunks7";
    published.rolloutVersion = 8;
    published.rolloutPercent = percent;
    published.rolloutFileListDigest = "list8";
    return published;
}

TEST(StagedRollout, GivesEachInstallationTheVersionItsBucketAndVersionSay)
{
    const struct {
        const char* name;
        PublishedVersion published;
        std::int32_t installed;
        int bucket; // -1: must not be asked
        std::int32_t version;
    } cases[] = {
        {"inside the share", rolloutOf8To(30), 7, 29, 8},
        {"just outside it", rolloutOf8To(30), 7, 30, 7},
        {"a fresh install inside", rolloutOf8To(30), 0, 0, 8},
        {"a fresh install outside", rolloutOf8To(30), 0, 99, 7},
        {"an older installation inside", rolloutOf8To(30), 3, 10, 8},
        {"on the rollout's version, share lowered", rolloutOf8To(5), 8, -1, 8},
        {"beyond it", rolloutOf8To(5), 9, -1, 8},
        {"nobody at 0", rolloutOf8To(0), 7, 0, 7},
        {"everybody at 100", rolloutOf8To(100), 7, 99, 8},
        {"a share above 100", rolloutOf8To(250), 7, 99, 8},
        {"a rollout not above game_version", [] { PublishedVersion p = rolloutOf8To(100); p.rolloutVersion = 7; return p; }(), 0, -1, 7},
        {"no rollout", [] { PublishedVersion p; p.gameVersion = 7; return p; }(), 0, -1, 7},
        {"no usable document", [] { PublishedVersion p = rolloutOf8To(100); p.gameVersion = 0; return p; }(), 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        test::StderrCapture log;
        const PublishedVersion taken = versionForInstallation(c.published, c.installed, [&] {
            asked = true;
            return c.bucket;
        });
        EXPECT_EQ(asked, c.bucket >= 0);
        EXPECT_EQ(taken.gameVersion, c.version);
        // The lists bound are the ones of the version taken.
        if (c.version == 8) {
            EXPECT_EQ(taken.fileListDigest, std::optional<std::string>("list8"));
            EXPECT_EQ(taken.chunkListDigest, std::nullopt);
        } else {
            EXPECT_EQ(taken.fileListDigest, c.published.fileListDigest);
            EXPECT_EQ(taken.chunkListDigest, c.published.chunkListDigest);
        }
    }
}

} // namespace
} // namespace orvendal
