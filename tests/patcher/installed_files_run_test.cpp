// Whole runs with the record of the installed files: an update reads only
// what can have changed, yet mends every file changed behind the launcher's
// back; a damaged or foreign record means the full check; a repair reads
// every file whatever the record says. The RunTool tests run under Wine
// too, where the facts come from the Windows API. On Linux the bytes
// orvendal-run reads and writes are counted (/proc/PID/io at its end).

#include "update_server_fixture.h"

#include "platform/file_facts.h"
#include "support/child_process.h"
#include "support/process_io.h"
#include "support/file_clock.h"
#include "support/test_certificates.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

std::string crcOf(const std::string& content)
{
    return crc32Text(crc32Update(0, content.data(), content.size()));
}

// The record with the entry (size, CRC-32) of `path` set to `content`'s and
// its digest made to hold again: a record that vouches for what the file
// is not, as no launcher writes it.
std::string vouchingFor(const std::string& record, const std::string& path, const std::string& content)
{
    const std::size_t line = record.find("file\t" + path + "\t");
    EXPECT_NE(line, std::string::npos) << path << " is not recorded";
    std::size_t sizeAt = line + 6 + path.size();
    std::size_t crcEnd = record.find('\t', record.find('\t', sizeAt) + 1);
    std::string body = record.substr(0, record.rfind("sha256\t"));
    body.replace(sizeAt, crcEnd - sizeAt, std::to_string(content.size()) + "\t" + crcOf(content));
    Sha256Stream digest;
    digest.update(body.data(), body.size());
    return body + "sha256\t" + digest.finishHex() + "\n";
}

class RunToolWithRecord : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        for (const auto& [name, content] : files_)
            game_.write(name, content);
        releaseVersion();
        std::string output;
        ASSERT_EQ(runTool(&output), 0) << output;
        ASSERT_FALSE(program("installed_files.txt").empty());
    }

    // The next version of game_, published.
    void releaseVersion()
    {
        ++version_;
        release(version_, game_.path(), demoKey("first.key"));
        publishVersion(version_, demoKey("first.key"));
    }

    // The next version with `name` changed.
    void releaseWith(const std::string& name, const std::string& content)
    {
        files_[name] = content;
        game_.write(name, content);
        releaseVersion();
    }

    int runTool(std::string* output, const std::vector<std::string>& extra = {}) const
    {
        const RunTool& tool = RunTool::get();
        std::vector<std::string> words{"--dir", tool.path(program_.path()), "--server", deploymentUrl(), "--key",
                                       tool.path(demoKey("first.pem")), "--ca",
                                       tool.path(TestCertificates::get().demoCaCertificate())};
        words.insert(words.end(), extra.begin(), extra.end());
        return tool.run(words, output);
    }

    void expectPublishedFiles() const
    {
        for (const auto& [name, content] : files_)
            EXPECT_TRUE(program(name) == content) << name << " is not the published file";
    }

    std::map<std::string, std::string> files_{
        {"data/rewritten.dat", patternBytes(20000, 1)}, {"data/resized.dat", patternBytes(20000, 2)},
        {"data/replaced.dat", patternBytes(20000, 3)},  {"data/removed.dat", patternBytes(20000, 4)},
        {"data/untouched.dat", patternBytes(20000, 5)}, {"data/other.dat", patternBytes(20000, 6)},
    };
    int version_ = 0;
};

TEST_F(RunToolWithRecord, AnUpdateMendsEveryFileChangedBehindItsBack)
{
    const fs::path data = program_.path() / "data";
    auto modifiedOf = [](const fs::path& file) { return platform::fileFacts(widePath(file))->modified; };
    // Content rewritten with its size and its time stamp put back (as a
    // tool restoring times does): only the change time betrays it.
    const std::int64_t stamp = modifiedOf(data / "rewritten.dat");
    writeFile(data / "rewritten.dat", patternBytes(20000, 11));
    setModificationTime(data / "rewritten.dat", stamp);
    writeFile(data / "resized.dat", patternBytes(20001, 2));
    // Another file of the same size and time stamp renamed over it.
    writeFile(data / "replacement.tmp", patternBytes(20000, 13));
    setModificationTime(data / "replacement.tmp", modifiedOf(data / "replaced.dat"));
    fs::rename(data / "replacement.tmp", data / "replaced.dat");
    fs::remove(data / "removed.dat");

    releaseWith("data/other.dat", patternBytes(20000, 16));
    server_->clearRequests();
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    expectPublishedFiles();
    std::vector<std::string> fetched = requestedUnder("/patch/2/files/");
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"/patch/2/files/data/other.dat.gz", "/patch/2/files/data/removed.dat.gz",
                                                 "/patch/2/files/data/replaced.dat.gz",
                                                 "/patch/2/files/data/resized.dat.gz",
                                                 "/patch/2/files/data/rewritten.dat.gz"}));
}

// A record that is not this install's own, as the launcher wrote it, counts
// for nothing: the log says why, every file is read, and the run writes a
// sound one.
TEST_F(RunToolWithRecord, ADamagedOrForeignRecordMeansTheFullCheck)
{
    TempDir otherInstall;
    std::string output;
    ASSERT_EQ(RunTool::get().run({"--dir", RunTool::get().path(otherInstall.path()), "--server", deploymentUrl(),
                                  "--key", RunTool::get().path(demoKey("first.pem")), "--ca",
                                  RunTool::get().path(TestCertificates::get().demoCaCertificate())},
                                 &output),
              0)
        << output;
    const std::string own = program("installed_files.txt");
    const struct {
        const char* name;
        std::string record;
        const char* logged;
    } cases[] = {
        {"a byte of it changed", own.substr(0, own.size() - 2) + (own[own.size() - 2] == '0' ? "1\n" : "0\n"),
         "its digest does not hold"},
        {"cut short", own.substr(0, own.size() / 2), "it has no digest"},
        {"of another install", otherInstall.read("installed_files.txt"),
         "it is the record of another program directory"},
        {"of another program", "data/untouched.dat 20000 1700000000\n", "it has no digest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_.write("installed_files.txt", c.record);
        releaseWith("data/other.dat", patternBytes(20000, 20 + version_));
        ASSERT_EQ(runTool(&output), 0) << output;
        EXPECT_NE(output.find("The record of the installed files vouches for none, " + std::string(c.logged)),
                  std::string::npos)
            << output;
        expectPublishedFiles();
        // Written anew: the next update takes it.
        releaseWith("data/other.dat", patternBytes(20000, 20 + version_));
        ASSERT_EQ(runTool(&output), 0) << output;
        EXPECT_EQ(output.find("vouches for none"), std::string::npos) << output;
    }
}

// A record made to vouch for a file it should not (by hand: no launcher
// writes one): an update believes it and reads nothing, a repair reads every
// file and mends it.
TEST_F(RunToolWithRecord, ARepairReadsEveryFileWhateverTheRecordSays)
{
    const std::string published = files_["data/untouched.dat"];
    const std::string other = patternBytes(published.size(), 30);
    releaseWith("data/untouched.dat", other);
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    ASSERT_EQ(program("data/untouched.dat"), other);
    // The record now says the file holds the first version's content.
    program_.write("installed_files.txt", vouchingFor(program("installed_files.txt"), "data/untouched.dat", published));
    releaseWith("data/untouched.dat", published);

    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_TRUE(program("data/untouched.dat") == other) << "the update read the file the record vouched for";
    EXPECT_TRUE(requestedUnder("/patch/3/files/").empty());

    ASSERT_EQ(runTool(&output, {"--repair"}), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    expectPublishedFiles();
    EXPECT_EQ(requestedUnder("/patch/3/files/"), (std::vector<std::string>{"/patch/3/files/data/untouched.dat.gz"}));
}

// Bytes orvendal-run reads and writes, by its /proc/PID/io at its end.
class RecordedRunBytes : public UpdateServerFixture {
protected:
    ProcessIo runTool(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> argv{buildTool("tools/run/orvendal-run").string(), "--dir", program_.path().string(),
                                      "--server", baseUrl(), "--key", demoKey("first.pem").string(), "--ca",
                                      TestCertificates::get().demoCaCertificate().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ProcessIo io;
        std::string output;
        EXPECT_EQ(runCommandCountingIo(argv, &output, &io), 0) << output;
        return io;
    }

    void releaseVersion(int version)
    {
        release(version, game_.path(), demoKey("first.key"));
        publishVersion(version, demoKey("first.key"));
    }
};

// What a run reads besides the game's files: the keys, the CA bundles, the
// record, its libraries' data. Far below a file of the game.
constexpr std::int64_t runOverhead = 2 << 20;

TEST_F(RecordedRunBytes, AnUpdateReadsOnlyWhatCanHaveChanged)
{
    constexpr std::int64_t part = 1 << 20;
    constexpr int parts = 24;
    for (int i = 0; i < parts; ++i)
        game_.write("data/part" + std::to_string(i) + ".pak", randomBytes(part, 40 + i));
    game_.write("data/changed.pak", randomBytes(4 * part, 3));
    releaseVersion(1);
    runTool();
    // A later version changes 64 KiB of one file; one more file has its time
    // stamp set behind the launcher's back, its content as it was.
    std::string changed = randomBytes(4 * part, 3);
    changed.replace(part, 65536, randomBytes(65536, 4));
    game_.write("data/changed.pak", changed);
    releaseVersion(2);
    setModificationTime(program_.path() / "data/part5.pak",
                        platform::fileFacts(widePath(program_.path() / "data/part5.pak"))->modified - 1000);

    const ProcessIo update = runTool();
    EXPECT_EQ(program("data/changed.pak"), changed);
    // The touched file once, and the changed one: its chunks that stay.
    EXPECT_LE(update.readCalls, part + 4 * part + runOverhead);
    EXPECT_LE(update.writeCalls, 4 * part + runOverhead);

    const ProcessIo repair = runTool({"--repair"});
    EXPECT_GE(repair.readCalls, parts * part + 4 * part);
}

// A delta update reads each changed file once: the kept chunks where the
// installed version's index places them, or where the check's pass cut
// them when the record could not vouch for the file.
TEST_F(RecordedRunBytes, ADeltaUpdateReadsTheInstalledFileOnce)
{
    constexpr std::int64_t size = 16 << 20;
    std::string installed = randomBytes(size, 50);
    game_.write("data/big.pak", installed);
    int version = 1;
    releaseVersion(version);
    const struct {
        const char* name;
        bool touched; // behind the launcher's back: the record cannot vouch
        std::int64_t readBound;
    } cases[] = {
        {"the record vouches for it", false, size + runOverhead},
        {"its time stamp set", true, 2 * size + runOverhead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(program_.path());
        fs::create_directories(program_.path());
        runTool();
        ASSERT_TRUE(program("data/big.pak") == installed);
        const fs::path big = program_.path() / "data/big.pak";
        if (c.touched)
            setModificationTime(big, platform::fileFacts(widePath(big))->modified - 1000);
        // 1 % of it changed.
        std::string next = installed;
        next.replace(size / 2, size / 100, randomBytes(size / 100, 51 + version));
        game_.write("data/big.pak", next);
        releaseVersion(++version);
        server_->clearRequests();

        const ProcessIo update = runTool();
        EXPECT_TRUE(program("data/big.pak") == next);
        EXPECT_TRUE(requestedUnder("/patch/" + std::to_string(version) + "/files/").empty()) << "no rebuild";
        EXPECT_LE(update.readCalls, c.readBound);
        EXPECT_LE(update.writeCalls, size + runOverhead);
        installed = next;
    }
}

} // namespace
} // namespace orvendal::test
