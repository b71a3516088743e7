// orvendal-publish verify --url, run as the real executable against a real
// nginx over TLS serving a published tree: what it says of a tree served
// whole, of one with a part missing or mixed, and of a host whose cache
// headers differ from the README's table.

#include "tools/publish_process.h"
#include "tools/publish_inputs.h"

#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "support/build_directory.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::NginxServer;
using test::demoKey;
using test::ProcessResult;
using test::pseudoRandom;
using test::readFile;
using test::runPublisher;
using test::TempDir;
using test::writeFile;

constexpr const char* readmeShort = "no-cache";
// The lifetime is given in seconds: 31,536,000 are 365 days.
constexpr const char* readmeLong = "public, max-age=31536000, immutable";

// A function of its own because ASSERT_EQ needs one that returns void. A failure leaves only this
// function, and the caller goes on with its next step.
void expectPublished(const ProcessResult& result)
{
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

// Versions 1 and 2 of a small game with a file large enough for chunk data,
// published with news; version 2 is the one latest.txt names. `firstSig` is
// version 1's latest.sig, as a cache may still hold it.
class PublishServedTest : public ::testing::Test {
protected:
    // The order matters: version 1 is released and named first, and its latest.txt and latest.sig
    // are read before the second version command replaces both. Only the readme changes for
    // version 2, so both versions have the same big.pak.
    void SetUp() override
    {
        dir_.write("game/big.pak", pseudoRandom(2u << 20, 1));
        dir_.write("game/readme.txt", "version 1\n");
        dir_.write("news.txt", "Big\nUpper\nLower\nhttps://example.com/\n");
        expectPublished(publish({"release", "--game", game(), "--version", "1", "--out", tree()}));
        expectPublished(publish({"news", "--in", (dir_.path() / "news.txt").string(), "--out", tree()}));
        expectPublished(publish({"version", "--out", tree(), "--game-version", "1"}));
        firstSig_ = readFile(fs::path(tree()) / "patch/latest.sig");
        firstLatest_ = readFile(fs::path(tree()) / "patch/latest.txt");
        dir_.write("game/readme.txt", "version 2\n");
        expectPublished(publish({"release", "--game", game(), "--version", "2", "--out", tree()}));
        expectPublished(publish({"version", "--out", tree(), "--game-version", "2"}));
    }

    static ProcessResult publish(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--key", demoKey("first.key")});
        return runPublisher(arguments);
    }

    std::string game() const { return (dir_.path() / "game").string(); }
    std::string tree() const { return (dir_.path() / "tree").string(); }

    // Verifies over the network as someone without the signing key would: with first.pem to check
    // signatures and the demo CA certificate for the TLS connection.
    static ProcessResult verifyUrl(const NginxServer& server, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"verify", "--url", server.baseUrl(), "--key", demoKey("first.pem"),
                                           "--ca", test::TestCertificates::get().demoCaCertificate().string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runPublisher(arguments);
    }

    // The chunk store path of chunk `at` of big.pak's index, relative to the tree.
    std::string chunkOfBigFile(std::size_t at, std::size_t* count = nullptr) const
    {
        // Goes from version 2's chunk list to the index of its first entry and from there to the
        // digest of the chunk. An `at` beyond the last chunk throws std::out_of_range and fails
        // the test.
        const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(fs::path(tree()) / "patch/2/chunks.txt"));
        const chunks::ChunkIndex index =
            *chunks::parseIndex(readFile(fs::path(tree()) / "patch" / chunks::indexStorePath(list.entries.at(0).index)))
                 .index;
        // Optional second result for a caller that has to know how many chunks there are before it
        // picks one.
        if (count)
            *count = index.chunks.size();
        return "patch/" + chunks::chunkStorePath(index.chunks.at(at).digest);
    }

    TempDir dir_;
    std::string firstSig_;
    std::string firstLatest_;
};

// Sets the baseline for the other tests: with nothing wrong, standard output stays empty, because
// problems go there, while the summary and warnings go to standard error.
TEST_F(PublishServedTest, ATreeServedWholeWithTheReadmesHeadersIsSound)
{
    NginxServer server({.root = tree(), .shortLived = readmeShort, .longLived = readmeLong});
    ProcessResult result = verifyUrl(server);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("sound as served (game version 2, 2 files)"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    // Read as a launcher reads: plain requests, through one connection.
    for (const test::ServedRequest& request : server.requests())
        EXPECT_EQ(request.status, 200) << request.path;
    // The gzip copy of the large file is fetched exactly once, and nothing asks for the file list
    // of version 1, which latest.txt does not name.
    EXPECT_EQ(server.requestCount("/patch/2/files/big.pak.gz"), 1);
    EXPECT_EQ(server.requestCount("/patch/1/checksums.txt"), 0);
}

// Each case damages a fresh copy of the published tree in one way and looks for the line that
// reports it. The fixture's own tree stays whole, so the cases do not influence each other.
TEST_F(PublishServedTest, ReportsWhatIsMissingMixedOrWrong)
{
    // Read before the cases are built, because the expected text of one of them contains this path
    // while its damage removes the store.
    const std::string index = [&] {
        const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(fs::path(tree()) / "patch/2/chunks.txt"));
        return "patch/" + chunks::indexStorePath(list.entries.at(0).index);
    }();
    const std::string firstChunk = chunkOfBigFile(0);
    // Flips the lowest bit of the middle byte. The size stays the same, so the change shows in the
    // content and not in the length.
    auto flipByte = [](const fs::path& file) {
        std::string bytes = readFile(file);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        writeFile(file, bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    const Case cases[] = {
        {"the version document beside the signature of the one before, no signatures by digest",
         [&](const fs::path& served) {
             // The old signature is valid, but for version 1's latest.txt. With the signatures by
             // digest gone as well, a launcher has no other way to verify the document, which
             // makes this a problem and not just a warning.
             writeFile(served / "patch/latest.sig", firstSig_);
             fs::remove_all(served / "patch/signatures");
         },
         "patch/latest.txt: the signature patch/latest.sig served beside it does not verify it"},
        {"the file list of another publish under this version",
         [&](const fs::path& served) {
             // List and signature are replaced together, so the pair verifies by itself. What
             // gives it away is the SHA-256, which is not that of version 2's list.
             fs::copy_file(served / "patch/1/checksums.txt", served / "patch/2/checksums.txt",
                           fs::copy_options::overwrite_existing);
             fs::copy_file(served / "patch/1/checksums.sig", served / "patch/2/checksums.sig",
                           fs::copy_options::overwrite_existing);
         },
         "patch/2/checksums.txt: SHA-256 "},
        {"the file list not uploaded yet", [&](const fs::path& served) { fs::remove(served / "patch/2/checksums.txt"); },
         "patch/2/checksums.txt: not served (cURL: No error HTTP: 404)"},
        {"a gzip copy not uploaded", [&](const fs::path& served) { fs::remove(served / "patch/2/files/readme.txt.gz"); },
         "patch/2/files/readme.txt.gz: not served as listed"},
        {"two gzip copies not uploaded: reported in the list's order",
         [&](const fs::path& served) { fs::remove_all(served / "patch/2/files"); },
         "patch/2/files/big.pak.gz: not served as listed (cURL: No error HTTP: 404)\n"
         "patch/2/files/readme.txt.gz: not served as listed"},
        {"a gzip copy changed", [&](const fs::path& served) { flipByte(served / "patch/2/files/big.pak.gz"); },
         "patch/2/files/big.pak.gz: SHA-256 "},
        {"the chunk store not uploaded", [&](const fs::path& served) { fs::remove_all(served / "patch/chunks"); },
         index + ": not served"},
        {"a chunk changed", [&](const fs::path& served) { flipByte(served / firstChunk); }, firstChunk + ": "},
        {"the news's signature missing", [&](const fs::path& served) { fs::remove(served / "patch/news.sig"); },
         "patch/news.sig: not served"},
    };
    TempDir work;
    const fs::path served = work.path() / "served";
    // One server does for all cases: its root stays the same path, and the folder there is removed
    // and copied anew before each case.
    NginxServer server({.root = served, .shortLived = readmeShort, .longLived = readmeLong});
    for (const Case& c : cases) {
        fs::remove_all(served);
        fs::copy(tree(), served, fs::copy_options::recursive);
        c.damage(served);
        ProcessResult result = verifyUrl(server);
        // Exit code 3 means that problems were found in what is served. The text is searched for
        // and not compared whole, since one missing part can lead to further lines.
        EXPECT_EQ(result.exitCode, 3) << c.name << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }
}

// A stale pair costs launchers that ask for the signature under the
// document's digest nothing: a warning, for older launchers.
TEST_F(PublishServedTest, AStalePairWithItsSignatureByDigestIsAWarning)
{
    // The same stale signature as in the first case above, but patch/signatures stays in place.
    // That alone turns the problem into a warning and the exit code into 0.
    writeFile(fs::path(tree()) / "patch/latest.sig", firstSig_);
    NginxServer server({.root = tree(), .shortLived = readmeShort, .longLived = readmeLong});
    ProcessResult result = verifyUrl(server);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("warning: patch/latest.txt: the signature patch/latest.sig served beside it does not "
                              "verify it"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("launchers take it by patch/signatures/"), std::string::npos) << result.err;
}

// A tree uploaded without its signatures by digest works until a cache mixes
// a pair; one that holds a wrong one has a problem.
TEST_F(PublishServedTest, SignaturesByDigestAreChecked)
{
    // The name is built from the latest.txt now in the tree, so the file overwritten below is the
    // one a launcher would ask for.
    const fs::path patch = fs::path(tree()) / "patch";
    const std::string latest = readFile(patch / "latest.txt");
    const std::string name = "signatures/" + sha256Hex(latest.data(), latest.size()) + ".sig";
    // A genuine signature of an earlier document: the file is served, but it does not fit the text
    // whose digest it is named after.
    writeFile(patch / name, firstSig_);
    NginxServer server({.root = tree(), .shortLived = readmeShort, .longLived = readmeLong});
    ProcessResult wrong = verifyUrl(server);
    EXPECT_EQ(wrong.exitCode, 3) << wrong.out << wrong.err;
    // The whole output is compared, so this must be the only problem. The pair latest.txt and
    // latest.sig itself is still good.
    EXPECT_EQ(wrong.out, "patch/" + name + ": does not verify patch/latest.txt under any given key\n");

    // Removed under the running server, so the next run sees the same tree without this folder.
    // Missing signatures are only warned about, one warning for each of the four documents below.
    fs::remove_all(patch / "signatures");
    ProcessResult missing = verifyUrl(server);
    EXPECT_EQ(missing.exitCode, 0) << missing.out << missing.err;
    for (const char* document : {"latest.txt", "2/checksums.txt", "2/chunks.txt", "news.txt"})
        EXPECT_NE(missing.err.find(": not served (cURL: No error HTTP: 404): a cache that mixes the pair of patch/" +
                                   std::string(document)),
                  std::string::npos)
            << document << "\n" << missing.err;
}

// A chunk that the sample passes over is found with --all.
TEST_F(PublishServedTest, AllChecksEveryChunk)
{
    // The first call is made only for the number of chunks. With fewer than 16 the test stops,
    // since it needs a file of which the sample leaves chunks out.
    std::size_t count = 0;
    chunkOfBigFile(0, &count);
    ASSERT_GE(count, 16u);
    // Chunk 1 is one the sample passes over, whereas chunk 0 is in it: the case of a changed chunk
    // above is found without --all.
    const std::string unsampled = chunkOfBigFile(1);
    writeFile(fs::path(tree()) / unsampled, "not a chunk");
    NginxServer server({.root = tree(), .shortLived = readmeShort, .longLived = readmeLong});
    // This run has to succeed although the chunk is damaged already. It proves that the sample
    // does not touch the chunk, so that the finding below is due to --all.
    EXPECT_EQ(verifyUrl(server).exitCode, 0);
    ProcessResult all = verifyUrl(server, {"--all"});
    EXPECT_EQ(all.exitCode, 3) << all.out << all.err;
    EXPECT_NE(all.out.find(unsampled + ": "), std::string::npos) << all.out;
}

// Headers that let latest.* grow old are a problem and give exit code 3. Headers that only make
// caches ask again for files that never change are a warning and leave it at 0.
TEST_F(PublishServedTest, CacheHeadersAreHeldToTheReadmesTable)
{
    struct Case {
        const char* name;
        std::string shortLived;
        std::string longLived;
        std::string problem; // on stdout; empty: none
        std::string warning; // on stderr; empty: none
    };
    // The limit for the short-lived files is 60 seconds, and exactly 60 still passes. In the case
    // with "max-age=30, s-maxage=600" the 30 alone would pass, but shared caches go by s-maxage,
    // and 600 is too long.
    const Case cases[] = {
        {"no headers at all", "", "", "patch/latest.txt: no Cache-Control: a cache may keep it longer than a minute",
         "no Cache-Control: never changed once published"},
        {"latest.* kept for an hour", "public, max-age=3600", readmeLong,
         "Cache-Control \"public, max-age=3600\": a cache may keep it longer than a minute", ""},
        {"an edge lifetime of its own for latest.*", "max-age=30, s-maxage=600", readmeLong,
         "s-maxage=600\": a cache may keep it longer", ""},
        {"a minute at most is short", "public, max-age=60", readmeLong, "", ""},
        {"version folders revalidated", readmeShort, "no-cache", "", "Cache-Control \"no-cache\": never changed"},
    };
    for (const Case& c : cases) {
        // A server for each case, because the headers are fixed when it is set up. The tree behind
        // it is the same each time.
        NginxServer server({.root = tree(), .shortLived = c.shortLived, .longLived = c.longLived});
        ProcessResult result = verifyUrl(server);
        // Only a problem decides the exit code. An empty expectation is checked too: no output at
        // all for `problem`, and no word "warning" for `warning`.
        EXPECT_EQ(result.exitCode, c.problem.empty() ? 0 : 3) << c.name << "\n" << result.out << result.err;
        if (c.problem.empty())
            EXPECT_EQ(result.out, "") << c.name;
        else
            EXPECT_NE(result.out.find(c.problem), std::string::npos) << c.name << "\n" << result.out;
        if (c.warning.empty())
            EXPECT_EQ(result.err.find("warning"), std::string::npos) << c.name << "\n" << result.err;
        else
            EXPECT_NE(result.err.find(c.warning), std::string::npos) << c.name << "\n" << result.err;
        // One line per kind of file, however many files of it differ.
        EXPECT_LE(std::count(result.out.begin(), result.out.end(), '\n'), 2) << c.name << "\n" << result.out;
    }
}

// A channel's tree under patch/channels/NAME/ shares the chunk store at
// patch/chunks/.
TEST_F(PublishServedTest, AChannelIsReadFromItsOwnFolder)
{
    const fs::path patch = fs::path(tree()) / "patch";
    // Moves the documents and both version folders into the channel. The chunks and the signatures
    // by digest stay directly under patch/, where the channel's files are still expected to find
    // them.
    fs::create_directories(patch / "channels/beta");
    for (const char* name : {"latest.txt", "latest.sig", "news.txt", "news.sig", "1", "2"})
        fs::rename(patch / name, patch / "channels/beta" / name);
    NginxServer server({.root = tree(), .shortLived = readmeShort, .longLived = readmeLong});
    ProcessResult channel = verifyUrl(server, {"--channel", "beta"});
    EXPECT_EQ(channel.exitCode, 0) << channel.out << channel.err;
    EXPECT_NE(channel.err.find("(channel beta): sound as served"), std::string::npos) << channel.err;
    // Without --channel the same server has no version document to offer, which shows that the
    // first run really read the channel's folder and not the default one.
    ProcessResult plain = verifyUrl(server);
    EXPECT_EQ(plain.exitCode, 3);
    EXPECT_NE(plain.out.find("patch/latest.txt: not served"), std::string::npos) << plain.out;
}

// Every command that signs a document also keeps its signature under the
// document's SHA-256, and never removes one: a cache that still gives an
// earlier document finds that document's signature too.
TEST_F(PublishServedTest, EverySignedDocumentIsSignedUnderItsDigestToo)
{
    // Two more commands that sign: refresh writes latest.txt again with an expiry, and rollback
    // creates version 3 from version 1.
    expectPublished(publish({"refresh", "--out", tree(), "--expires-in", "7d"}));
    expectPublished(publish({"rollback", "--out", tree(), "--to", "1", "--as", "3"}));
    const fs::path patch = fs::path(tree()) / "patch";
    // Starts with the first latest.txt, which has long been replaced in the tree. Its signature
    // must still be there under the old digest.
    std::set<std::string> expected{sha256Hex(firstLatest_.data(), firstLatest_.size()) + ".sig"};
    for (const char* document : {"latest.txt", "news.txt", "1/checksums.txt", "1/chunks.txt", "2/checksums.txt",
                                 "2/chunks.txt", "3/checksums.txt", "3/chunks.txt"}) {
        SCOPED_TRACE(document);
        const std::string text = readFile(patch / document);
        std::string signature = document;
        // Swaps the last three characters, so "1/chunks.txt" becomes "1/chunks.sig", the signature
        // beside the document. Both stored copies must be the same bytes.
        signature.replace(signature.size() - 3, 3, "sig");
        const std::string name = sha256Hex(text.data(), text.size()) + ".sig";
        EXPECT_EQ(readFile(patch / "signatures" / name), readFile(patch / signature));
        // A set, because documents with the same text share one name: version 3 is a rollback of
        // 1, and an equal list is counted once, just as it is stored once.
        expected.insert(name);
    }
    // There is no latest.sig left to compare this one with, so it is checked against the text kept
    // from SetUp with the demo key.
    EXPECT_TRUE(verifyWithKey(firstLatest_,
                              readFile(patch / "signatures" / (sha256Hex(firstLatest_.data(), firstLatest_.size()) + ".sig")),
                              readFile(demoKey("first.pem"))));
    // Version 2's latest.txt before the refresh keeps its signature as well.
    std::set<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(patch / "signatures"))
        found.insert(entry.path().filename().string());
    // The one beyond the expected names belongs to the latest.txt that the refresh replaced. A
    // signature for anything else would make the count too high.
    EXPECT_EQ(found.size(), expected.size() + 1);
    for (const std::string& name : expected)
        EXPECT_TRUE(found.contains(name)) << name;
}

// Wrong calls end with exit code 1, apart from the 3 for problems in a served tree. Tried are a
// URL without TLS, one with a path, a channel name with a capital letter, --url together with
// --tree, and --all for a local tree.
TEST_F(PublishServedTest, RefusesWhatIsNoServedTree)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--url", "http://localhost:1"}, {"--url", "https://localhost/patch"},
          {"--url", "https://localhost", "--channel", "Beta"}, {"--url", "https://localhost", "--tree", "x"},
          {"--tree", "x", "--all"}}) {
        std::vector<std::string> command{"verify", "--key", demoKey("first.pem")};
        command.insert(command.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(runPublisher(command).exitCode, 1) << arguments[1];
    }
}

} // namespace
} // namespace orvendal
