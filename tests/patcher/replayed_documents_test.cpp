// A mirror or CDN that cannot sign but serves any genuine file it once saw:
// another version's signed lists under this version's name, an old version
// document for ever, a cache's stale copies. Runs through orvendal-run (the
// Windows test suite runs the RunTool tests against orvendal-run.exe under
// Wine, with the same expectations) and, where servers are tried in turn or
// the log is read, in-process.
//
// The version documents that bind lists or expire are written here
// (setVersionKeys), so that the launcher's side is tested whatever the
// publisher writes.

#include "update_server_fixture.h"

#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/stderr_capture.h"
#include "support/test_certificates.h"

#include <filesystem>
#include <functional>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t day = 24 * 60 * 60;

// "2027-01-11T00:00:00Z" as the result message names it: "2027-01-11 00:00 UTC".
std::string asShown(const std::string& rfc3339)
{
    return rfc3339.substr(0, 10) + " " + rfc3339.substr(11, 5) + " UTC";
}

std::string upperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lowerCased(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Versions 1 and 2 of a small game with one file large enough for chunk
// data; latest.txt publishes version 2 and binds its two lists.
class MirrorFixture : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("a.dat", "a of version 1");
        game_.write("data/big.pak", patternBytes(2 << 20, 1));
        release(1, game_.path(), demoKey("first.key"));
        publishVersion(1, demoKey("first.key"));
        keys_.write("v1/latest.txt", readFile(patch() / "latest.txt"));
        keys_.write("v1/latest.sig", readFile(patch() / "latest.sig"));

        game_.write("a.dat", "a of version 2");
        std::string big = patternBytes(2 << 20, 1);
        big.replace(1 << 20, 4096, patternBytes(4096, 2));
        game_.write("data/big.pak", big);
        release(2, game_.path(), demoKey("first.key"));
        publishVersion(2, demoKey("first.key"));
        bindVersionTwo();
    }

    fs::path patch() const { return tree_.path() / "patch"; }

    void bindVersionTwo()
    {
        setVersionKeys({{"patch_info_checksum", sha256Of(patch() / "2/checksums.txt")},
                        {"chunk_list_checksum", sha256Of(patch() / "2/chunks.txt")}},
                       demoKey("first.key"));
    }

    // What a mirror serves under patch/2 in place of version 2's own: the
    // given files of version 1 (a folder with all it holds).
    void replayVersionOne(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            fs::remove_all(patch() / "2" / name);
            fs::copy(patch() / "1" / name, patch() / "2" / name, fs::copy_options::recursive);
        }
    }

    // One run of orvendal-run for program_, trusting both demo keys.
    int runTool(std::string* output, const std::vector<std::string>& extra = {})
    {
        const RunTool& tool = RunTool::get();
        std::vector<std::string> words{"--dir", tool.path(program_.path()), "--server", deploymentUrl(), "--key",
                                       tool.path(demoKey("first.pem")), "--key", tool.path(demoKey("second.pem")),
                                       "--ca", tool.path(TestCertificates::get().demoCaCertificate())};
        words.insert(words.end(), extra.begin(), extra.end());
        return tool.run(words, output);
    }

    void emptyProgramDirectory()
    {
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
    }

    // Fills `mirror` as a mirror that replays version 2's genuine version
    // document, signed, with `expires` as given; the tree's own stays as it was.
    void freeze(TempDir& mirror, const std::string& expires)
    {
        const std::string current = readFile(patch() / "latest.txt");
        const std::string currentSignature = readFile(patch() / "latest.sig");
        setVersionKeys({{"expires", expires}}, demoKey("first.key"));
        mirror.write("patch/latest.txt", readFile(patch() / "latest.txt"));
        mirror.write("patch/latest.sig", readFile(patch() / "latest.sig"));
        writeFile(patch() / "latest.txt", current);
        writeFile(patch() / "latest.sig", currentSignature);
    }
};

using RunToolAgainstAMirror = MirrorFixture;

// Version 2's genuine version document beside version 1's genuine, signed
// list and copies under patch/2: the list verifies by signature but is not
// the one the document binds. It is asked for once more past caches, then
// refused like a forged one: nothing of version 1 is installed and version 2
// is not recorded, neither by an update nor by a repair.
TEST_F(RunToolAgainstAMirror, AnotherVersionsSignedListIsNotTakenForThisOne)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int code;
    };
    const Case cases[] = {
        {"version 1's list and copies under patch/2",
         [&] { replayVersionOne({"checksums.txt", "checksums.sig", "files"}); }, 9},
        {"a binding that is no SHA-256",
         [&] { setVersionKeys({{"patch_info_checksum", "version-2"}}, demoKey("first.key")); }, 9},
        {"an empty binding", [&] { setVersionKeys({{"patch_info_checksum", ""}}, demoKey("first.key")); }, 9},
        {"the digest in capitals",
         [&] {
             setVersionKeys({{"patch_info_checksum", upperCased(sha256Of(patch() / "2/checksums.txt"))}},
                            demoKey("first.key"));
         },
         9},
        {"version 2's own list", [] {}, 0},
    };
    TempDir pristine;
    fs::copy(patch(), pristine.path() / "patch", fs::copy_options::recursive);
    for (const Case& c : cases) {
        for (const bool repair : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (repair ? ", repair" : ", update"));
            fs::remove_all(patch());
            fs::copy(pristine.path() / "patch", patch(), fs::copy_options::recursive);
            emptyProgramDirectory();
            std::string output;
            if (repair) {
                ASSERT_EQ(runTool(&output), 0) << output;
                program_.write("a.dat", "damaged");
            }
            c.spoil();
            server_->clearRequests();

            EXPECT_EQ(runTool(&output, repair ? std::vector<std::string>{"--repair"} : std::vector<std::string>{}),
                      c.code)
                << output;
            if (c.code == 0) {
                EXPECT_EQ(program("a.dat"), "a of version 2");
                EXPECT_EQ(program("Orvendal.ini"), "2");
                continue;
            }
            EXPECT_NE(output.find("The game was not updated and might not work properly:\\nPatch info certificate "
                                  "verification failed!\n"),
                      std::string::npos)
                << output;
            // The log says which document was refused and why.
            EXPECT_NE(output.find("The file list " + deploymentUrl() +
                                  "/patch/2/checksums.txt is refused, as fetched past caches too: "),
                      std::string::npos)
                << output;
            EXPECT_EQ(server_->requestCount("/patch/2/checksums.txt"), 2);
            EXPECT_TRUE(requestedUnder("/patch/2/files/").empty());
            EXPECT_EQ(program("Orvendal.ini"), "0");
            if (repair) {
                EXPECT_EQ(program("a.dat"), "damaged");
            } else {
                EXPECT_EQ(listTree(program_.path()), std::vector<std::string>{"Orvendal.ini"});
            }
        }
    }
}

// Version 1's signed chunk list under patch/2: the chunk path is not taken
// at all (no index is fetched); the large file comes as its gzip copy and the
// update ends well, as with a version without chunk data.
TEST_F(RunToolAgainstAMirror, AnotherVersionsChunkListMeansWholeGzipCopies)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool fromChunks;
    };
    const Case cases[] = {
        {"version 2's own chunk list", [] {}, true},
        {"version 1's chunk list under patch/2", [&] { replayVersionOne({"chunks.txt", "chunks.sig"}); }, false},
        {"a binding that is no SHA-256",
         [&] { setVersionKeys({{"chunk_list_checksum", "chunks of version 2"}}, demoKey("first.key")); }, false},
        {"a bound chunk list that is not there",
         [&] {
             fs::remove(patch() / "2/chunks.txt");
             fs::remove(patch() / "2/chunks.sig");
         },
         false},
    };
    TempDir pristine;
    fs::copy(patch(), pristine.path() / "patch", fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(patch());
        fs::copy(pristine.path() / "patch", patch(), fs::copy_options::recursive);
        emptyProgramDirectory();
        program_.write("a.dat", "a of version 1");
        program_.write("data/big.pak", patternBytes(2 << 20, 1));
        program_.write("Orvendal.ini", "1");
        c.spoil();
        server_->clearRequests();

        std::string output;
        EXPECT_EQ(runTool(&output), 0) << output;
        EXPECT_EQ(program("data/big.pak"), game_.read("data/big.pak"));
        EXPECT_EQ(program("Orvendal.ini"), "2");
        EXPECT_EQ(requestedUnder("/patch/2/files/data/big.pak.gz").empty(), c.fromChunks);
        EXPECT_EQ(requestedUnder("/patch/chunks/").empty(), !c.fromChunks);
        if (!c.fromChunks) {
            EXPECT_NE(output.find("every file comes as its gzip copy"), std::string::npos) << output;
        }
    }
}

// A version document past its expiry, or with one that cannot be read, is
// refused as one that does not verify: asked for once more past caches, then
// the run ends as when the server cannot be reached, before anything
// changes. An expired one says so, with a word about the clock.
TEST_F(RunToolAgainstAMirror, AVersionDocumentPastItsExpiryIsRefused)
{
    const std::string yesterday = utcFromNow(-day);
    const std::string nextWeek = utcFromNow(7 * day);
    struct Case {
        std::string expires;
        int code;
        std::string says; // the last line; empty: the run goes on
        std::string logged = {};
    };
    const std::string unreadable = "Could not connect to update server!\n";
    const Case cases[] = {
        {yesterday, 8,
         "Could not connect to update server!\\nThe update information is out of date (it expired " +
             asShown(yesterday) + "), or this computer's clock is wrong.\n",
         "is refused, as fetched past caches too: it expired at " + yesterday},
        {"2027-01-11", 8, unreadable, "its expiry \"2027-01-11\" cannot be read"},
        {"2027-01-11 00:00:00Z", 8, unreadable},
        {nextWeek.substr(0, nextWeek.size() - 1), 8, unreadable}, // no offset
        {"next week", 8, unreadable},
        {"", 8, unreadable},
        {nextWeek, 0, {}},
        {lowerCased(nextWeek), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("expires = " + c.expires);
        publishVersion(2, demoKey("first.key"));
        bindVersionTwo();
        setVersionKeys({{"expires", c.expires}}, demoKey("first.key"));
        emptyProgramDirectory();
        program_.write("Orvendal.ini", "1");
        server_->clearRequests();

        std::string output;
        EXPECT_EQ(runTool(&output), c.code) << output;
        if (c.code == 0) {
            EXPECT_EQ(program("a.dat"), "a of version 2");
            EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 1);
            continue;
        }
        EXPECT_NE(output.find("\n" + c.says), std::string::npos) << output;
        EXPECT_NE(output.find("The version document " + deploymentUrl() + "/patch/latest.txt is refused"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 2);
        EXPECT_EQ(server_->requestCount("/patch/latest.sig"), 2);
        EXPECT_TRUE(requestedUnder("/patch/2/").empty());
        EXPECT_EQ(listTree(program_.path()), std::vector<std::string>{"Orvendal.ini"});
        EXPECT_EQ(program("Orvendal.ini"), "1");
    }
}

// A cache that hands out stale copies: an old version document beside the
// new signature, version 1's list beside version 2's signature (from a host
// without signatures by digest, as every older publisher's), or an old
// genuine version document whole, long expired. What the run acts on is the
// pair fetched past the cache: it installs version 2.
TEST_F(RunToolAgainstAMirror, ActsOnTheDocumentsFetchedPastACacheThatHeldStaleOnes)
{
    struct Case {
        const char* name;
        std::function<void(TempDir&)> fill;
    };
    const Case cases[] = {
        {"old documents beside new signatures",
         [&](TempDir& cache) {
             cache.write("patch/latest.txt", keys_.read("v1/latest.txt"));
             cache.write("patch/2/checksums.txt", readFile(patch() / "1/checksums.txt"));
             fs::remove_all(patch() / "signatures");
         }},
        {"an old, expired version document with its signature",
         [&](TempDir& cache) {
             setVersionKeys({{"expires", utcFromNow(-30 * day)}}, demoKey("first.key"));
             cache.write("patch/latest.txt", readFile(patch() / "latest.txt"));
             cache.write("patch/latest.sig", readFile(patch() / "latest.sig"));
             publishVersion(2, demoKey("first.key"));
             bindVersionTwo();
             setVersionKeys({{"expires", utcFromNow(7 * day)}}, demoKey("first.key"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishVersion(2, demoKey("first.key"));
        bindVersionTwo();
        TempDir cache;
        c.fill(cache);
        serveThroughCache(cache.path());
        emptyProgramDirectory();

        std::string output;
        EXPECT_EQ(runTool(&output), 0) << output;
        EXPECT_EQ(program("a.dat"), "a of version 2");
        EXPECT_EQ(program("data/big.pak"), game_.read("data/big.pak"));
        EXPECT_EQ(program("Orvendal.ini"), "2");
        EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 2);
        EXPECT_NE(output.find("The version document " + deploymentUrl() +
                              "/patch/latest.txt is taken as fetched past caches"),
                  std::string::npos)
            << output;
    }
}

// The same cache before a host with signatures by digest: the old version
// document it gives beside the new signature is genuine, and is taken by the
// signature under its digest without a request past the cache. The run
// installs version 1 whole; the next, once the cache holds the new pair,
// moves on to version 2.
TEST_F(RunToolAgainstAMirror, TakesTheDocumentACacheGaveByTheSignatureUnderItsDigest)
{
    TempDir cache;
    cache.write("patch/latest.txt", keys_.read("v1/latest.txt"));
    serveThroughCache(cache.path());
    emptyProgramDirectory();
    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("a.dat"), "a of version 1");
    EXPECT_EQ(program("data/big.pak"), patternBytes(2 << 20, 1));
    EXPECT_EQ(program("Orvendal.ini"), "1");
    EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 1);
    EXPECT_NE(output.find("The version document " + deploymentUrl() +
                          "/patch/latest.txt is taken by the signature under its digest"),
              std::string::npos)
        << output;

    fs::remove(cache.path() / "patch/latest.txt");
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("a.dat"), "a of version 2");
    EXPECT_EQ(program("Orvendal.ini"), "2");
}

using ReplayedDocuments = MirrorFixture;

// The first of two servers replays a version document that has expired: the
// second is tried, and the update goes on from it. When both are frozen the
// run ends as when no server answers, and says why.
TEST_F(ReplayedDocuments, AFrozenServerIsPassedOverForTheNext)
{
    const std::string twoDaysAgo = utcFromNow(-2 * day);
    TempDir first;
    TempDir second;
    freeze(first, utcFromNow(-7 * day));
    freeze(second, twoDaysAgo);
    struct Case {
        const char* name;
        std::vector<HostRoot> hosts;
        PatcherState state;
    };
    const Case cases[] = {
        {"the first frozen", {{"patch1.localhost", first.path()}}, PatcherState::Finished},
        {"both frozen", {{"patch1.localhost", first.path()}, {"patch2.localhost", second.path()}},
         PatcherState::ServerUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveWithHostRoots(c.hosts);
        fs::remove_all(program_.path() / "a.dat");
        program_.write("Orvendal.ini", "1");

        Patcher patcher(twoServers(environment(), server_->port()));
        const RunOutcome outcome = answeringReports(patcher, [&] { patcher.threadMain(); return true; }, false);
        EXPECT_EQ(outcome.state, c.state);
        // Twice from each frozen server (once more past caches), once from a current one.
        EXPECT_EQ(server_->requestCount("/patch/latest.txt"), c.state == PatcherState::Finished ? 3 : 4);
        if (c.state == PatcherState::Finished) {
            EXPECT_EQ(program("a.dat"), "a of version 2");
            EXPECT_EQ(program("Orvendal.ini"), "2");
        } else {
            // The message names the expiry the last server's document had.
            EXPECT_EQ(platform::toUtf8(outcome.message),
                      "Could not connect to update server!\nThe update information is out of date (it expired " +
                          asShown(twoDaysAgo) + "), or this computer's clock is wrong.");
            EXPECT_TRUE(requestedUnder("/patch/2/").empty());
            EXPECT_EQ(program("Orvendal.ini"), "1");
        }
    }
}

// Every document the run refuses is named in the log with the reason, while
// the player sees only the run's usual message (or, for the news, nothing).
TEST_F(ReplayedDocuments, TheLogNamesEachRefusedDocumentAndWhy)
{
    const std::string patchUrl = baseUrl() + "/patch";
    const std::string foreign = "is refused, as fetched past caches too: its signature does not verify with this "
                                "launcher's keys";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string logged;
        PatcherState state;
    };
    const Case cases[] = {
        {"version document", [&] { sign(patch() / "latest.txt", patch() / "latest.sig", thirdKey()); },
         "The version document " + patchUrl + "/latest.txt " + foreign, PatcherState::ServerUnreachable},
        {"file list", [&] { sign(patch() / "2/checksums.txt", patch() / "2/checksums.sig", thirdKey()); },
         "The file list " + patchUrl + "/2/checksums.txt " + foreign, PatcherState::PatchInfoFailed},
        {"chunk list", [&] { sign(patch() / "2/chunks.txt", patch() / "2/chunks.sig", thirdKey()); },
         "The chunk list " + patchUrl + "/2/chunks.txt " + foreign, PatcherState::Finished},
        {"news", [&] { sign(patch() / "news.txt", patch() / "news.sig", thirdKey()); },
         "The news " + patchUrl + "/news.txt " + foreign, PatcherState::Finished},
    };
    TempDir pristine;
    fs::copy(patch(), pristine.path() / "patch", fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(patch());
        fs::copy(pristine.path() / "patch", patch(), fs::copy_options::recursive);
        c.spoil();
        program_.write("Orvendal.ini", "1");

        StderrCapture log;
        const RunOutcome outcome = runOnce();
        const std::string logged = log.text();
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_TRUE(boxes().empty());
    }
}

} // namespace
} // namespace orvendal::test
