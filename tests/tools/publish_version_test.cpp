// orvendal-publish's version document, run as the real executable on real
// trees: the lists it binds, its expiry and the refresh that renews it, and
// what it refuses to publish because players would be left behind.

#include "tools/publish_process.h"
#include "tools/publish_inputs.h"

#include "tools/launcher_files.h"
#include "config/ini_reader.h"
#include "platform/text_encoding.h"
#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "transfer/digests.h"
#include "transfer/signature.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using platform::ExecutableKind;
using test::launcherBytes;
using test::demoKey;
using test::ProcessResult;
using test::pseudoRandom;
using test::readFile;
using test::runPublisher;
using test::TempDir;
using test::writeFile;

// Hashes the file as it stands on disk at the time of the call, so an expected digest has to be
// taken after the last change to that file. The tests use it to work out for themselves what the
// tool should have written.
std::string sha256Of(const fs::path& file)
{
    return fileSha256Hex(platform::fromUtf8(file.string()));
}

// A value of the document's top level as the launcher's INI reader reads it.
std::string valueOf(const std::string& document, const std::string& key)
{
    // The document is parsed afresh on each call, so the value belongs to the text passed in and
    // not to an earlier read. Only the root is asked: an expires line inside a [mirror] section
    // does not answer for the top-level one.
    std::istringstream stream(document);
    return IniReader(stream).root().value(key);
}

// Looks for the key itself instead of its value, so a line with an empty value still counts as
// present. The tests for a dropped expiry or a finished rollout need that difference.
bool hasKey(const std::string& document, const std::string& key)
{
    std::istringstream stream(document);
    return IniReader(stream).root().values.contains(key);
}

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SSZ", read with the C library
// as an independent judge; -1 when the text is not of that form.
std::int64_t utcSeconds(const std::string& text)
{
    // The parts start zeroed because strptime fills in only the fields that its format names.
    std::tm parts{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // strptime also takes fields without leading zeros, such as "2020-1-1T0:0:0Z"; the length of
    // 20 rules those out. The null check must come before *end is read, and the last test rejects
    // text after the Z.
    if (text.size() != 20 || !end || *end != '\0')
        return -1;
    // timegm takes the parts as UTC. mktime would take them as local time and shift the result by
    // the zone of the machine running the test.
    return static_cast<std::int64_t>(::timegm(&parts));
}

void signWithOpenssl(const fs::path& document, const fs::path& signature, const std::string& key)
{
    // Signs with the openssl command line, so a test can put a validly signed document in the tree
    // that the publisher itself would not have written. The command has to be found on the machine
    // that runs the tests.
    ProcessResult openssl =
        test::runProcess({"openssl", "dgst", "-sha256", "-sign", key, "-out", signature.string(), document.string()});
    // In a helper, ASSERT_EQ returns from the helper alone. The calling test is marked as failed
    // but carries on, with whatever signature file was there before.
    ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
}

// Building three signed releases is done once for the suite, and that tree is only read
// afterwards. A test that changes anything works on a copy, so the tests do not depend on the
// order they run in.
class PublishVersionTest : public ::testing::Test {
protected:
    // Releases 7, 8 and 9 with chunk data; latest.txt points at 8 and
    // publishes a Linux launcher built as 103.
    static void SetUpTestSuite()
    {
        // This has to come first: base() and launcher() both go through shared_, and so does
        // everything written below.
        shared_ = new TempDir;
        shared_->write("launcher-103", launcherBytes(150000, 103, 1));
        for (int version : {7, 8, 9}) {
            // 3u << 19 is 1,572,864 bytes, or 1.5 MiB. The version number seeds the content, so
            // big.pak keeps its size but differs between releases, and so do the digests in their
            // lists. The tests that swap one version's lists for another's rely on this.
            shared_->write("game/big.pak", pseudoRandom(3u << 19, static_cast<std::uint32_t>(version)));
            shared_->write("game/readme.txt", "version " + std::to_string(version) + "\n");
            // The same game directory is overwritten and released three times into one tree, so
            // the releases end up side by side under patch/7, patch/8 and patch/9.
            ProcessResult released = runPublisher({"release", "--game", (shared_->path() / "game").string(),
                                                   "--version", std::to_string(version), "--out", base().string(),
                                                   "--key", demoKey("first.key")});
            ASSERT_EQ(released.exitCode, 0) << released.err;
        }
        // Publishing comes after the releases because the version command needs the lists of the
        // version it names. Choosing 8 leaves a release on either side: 7 for the tests that try
        // to go back and 9 for those that go forward.
        ProcessResult published = version(base(), {"--game-version", "8", "--launcher", launcher().string()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
    }
    static void TearDownTestSuite()
    {
        delete shared_;
        shared_ = nullptr;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, as it dereferences shared_. Tests
    // pass it to commands that only read, or copy from it.
    static fs::path base() { return shared_->path() / "base"; }
    static fs::path launcher() { return shared_->path() / "launcher-103"; }

    // Signs with the first key, whose public half verify() is given below. The extra words go
    // after the fixed ones, and the exit code is left to the caller, since many cases expect a
    // refusal.
    static ProcessResult version(const fs::path& tree, std::vector<std::string> extra)
    {
        std::vector<std::string> args{"version", "--out", tree.string(), "--key", demoKey("first.key")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }
    // The extra words let a case narrow the trusted keys with --trust; without them the tool uses
    // its own choice of keys, which in these tests takes in both the first and the second.
    static ProcessResult refresh(const fs::path& tree, const std::string& lifetime, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"refresh", "--out", tree.string(), "--expires-in", lifetime, "--key",
                                      demoKey("first.key")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }
    // Takes the public .pem file where the publishing commands take the private .key. It reports
    // what it finds on standard output with exit code 3, while version and refresh explain a
    // refusal on standard error.
    static ProcessResult verify(const fs::path& tree, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"verify", "--tree", tree.string(), "--key", demoKey("first.pem")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }

    // A copy of the shared tree to change.
    fs::path copyOfBase()
    {
        // Without an overwrite option fs::copy throws when a file is already there, so this can be
        // called once per test, or again after "tree" has been removed. The fixed name also lets
        // tests write the expected paths into messages before the copy exists.
        fs::copy(base(), dir_.path() / "tree", fs::copy_options::recursive);
        return dir_.path() / "tree";
    }

    // GoogleTest makes a new fixture object for each test, so this directory starts empty every
    // time, while the static shared_ lasts for the whole suite.
    TempDir dir_;
    static TempDir* shared_;
};

TempDir* PublishVersionTest::shared_ = nullptr;

// A mirror that serves version 8's document beside another version's
// genuine lists is found out: the document names the digests of 8's own.
TEST_F(PublishVersionTest, VersionBindsTheListsOfTheVersionItPublishes)
{
    const std::string document = readFile(base() / "patch/latest.txt");
    EXPECT_EQ(valueOf(document, "patch_info_checksum"), sha256Of(base() / "patch/8/checksums.txt"));
    EXPECT_EQ(valueOf(document, "chunk_list_checksum"), sha256Of(base() / "patch/8/chunks.txt"));
    // valueOf shows only what the reader makes of a line. This checks the bytes: the key starts a
    // line of its own and has no spaces around the '='.
    EXPECT_NE(document.find("\npatch_info_checksum=" + sha256Of(base() / "patch/8/checksums.txt") + "\n"),
              std::string::npos) << document;
    EXPECT_FALSE(hasKey(document, "expires")) << document;
    ProcessResult sound = verify(base());
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
    // Exit code 0 is not enough here: a sound tree must not draw even a remark about the binding
    // on standard error.
    EXPECT_EQ(sound.err.find("patch_info_checksum"), std::string::npos) << sound.err;

    // A version without chunk data binds its file list alone.
    const fs::path tree = copyOfBase();
    // The new release is numbered 10 because the copy publishes 8 already, and a lower number
    // would be refused for that reason alone.
    dir_.write("plain/readme.txt", "plain\n");
    ASSERT_EQ(runPublisher({"release", "--game", (dir_.path() / "plain").string(), "--version", "10", "--out",
                            tree.string(), "--key", demoKey("first.key"), "--no-chunks"})
                  .exitCode,
              0);
    ProcessResult plain = version(tree, {"--game-version", "10"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string plainDocument = readFile(tree / "patch/latest.txt");
    EXPECT_EQ(valueOf(plainDocument, "patch_info_checksum"), sha256Of(tree / "patch/10/checksums.txt"));
    // The key must be absent, not empty: verify treats a named chunk list that is missing from the
    // tree as an error.
    EXPECT_FALSE(hasKey(plainDocument, "chunk_list_checksum")) << plainDocument;
}

// Each case is a copy of the sound tree with genuine, signed lists swapped
// or removed, as a mirror could; verify names the list that launchers would
// refuse.
TEST_F(PublishVersionTest, VerifyFindsListsTheVersionDocumentDoesNotBind)
{
    // The inner lambda copies both names, since the parameters are references to temporaries that
    // are gone by the time a case runs. List and signature are swapped together, so the signature
    // still fits its list and only the digest in latest.txt can give the swap away.
    auto swap = [](const std::string& list, const std::string& signature) {
        return [=](const fs::path& tree) {
            for (const std::string& name : {list, signature})
                fs::copy_file(tree / "patch/7" / name, tree / "patch/8" / name, fs::copy_options::overwrite_existing);
        };
    };
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
        std::string says;
    };
    // The expected digests are taken from the shared tree while the table is built. The changes
    // are made to copies, so these digests stay right for all the cases.
    const Case cases[] = {
        {"version 7's file list under 8", swap("checksums.txt", "checksums.sig"),
         "patch/8/checksums.txt: SHA-256 " + sha256Of(base() / "patch/7/checksums.txt") +
             " is not the patch_info_checksum " + sha256Of(base() / "patch/8/checksums.txt") +
             " of patch/latest.txt"},
        {"version 7's chunk list under 8", swap("chunks.txt", "chunks.sig"),
         "patch/8/chunks.txt: SHA-256 " + sha256Of(base() / "patch/7/chunks.txt") +
             " is not the chunk_list_checksum"},
        {"the chunk list gone",
         [](const fs::path& tree) {
             fs::remove(tree / "patch/8/chunks.txt");
             fs::remove(tree / "patch/8/chunks.sig");
         },
         "patch/8/chunks.txt: missing, although patch/latest.txt names its chunk_list_checksum"},
        {"a digest that is none",
         [](const fs::path& tree) {
             std::string document = readFile(tree / "patch/latest.txt");
             // The key with its '=' is 20 characters long, so at is the first digit of the digest.
             // The replacement is 64 characters too, 63 times 'a' and one 'A', which leaves the
             // upper-case letter as the only thing wrong with it.
             const std::size_t at = document.find("patch_info_checksum=") + 20;
             document.replace(at, 64, std::string(63, 'a') + "A");
             writeFile(tree / "patch/latest.txt", document);
             // Signed again after the edit; otherwise verify could stop at the signature and the
             // malformed digest would not be what is tested.
             signWithOpenssl(tree / "patch/latest.txt", tree / "patch/latest.sig", demoKey("first.key"));
         },
         "patch/latest.txt: patch_info_checksum '" + std::string(63, 'a') + "A' is not 64 lower-case hexadecimal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A directory per case, so one case's swapped or removed lists cannot show up in the next.
        TempDir copy;
        fs::copy(base(), copy.path() / "tree", fs::copy_options::recursive);
        c.change(copy.path() / "tree");
        ProcessResult result = verify(copy.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << result.out;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
    }
}

// Everything `version` refuses leaves the published document and launcher
// as they were; what it accepts keeps the launcher the tree publishes.
TEST_F(PublishVersionTest, VersionRefusesWhatWouldLeavePlayersBehind)
{
    const std::string launcherDigest = sha256Of(launcher());
    // Returns the change instead of making it: the table is built before any tree is copied, and
    // the loop later hands in the tree. The path and content are captured by copy so that they
    // outlive this call.
    auto write = [](const std::string& relative, std::string content) {
        return [=](const fs::path& tree) { writeFile(tree / relative, content); };
    };
    auto remove = [](const std::string& relative) {
        return [=](const fs::path& tree) { fs::remove(tree / relative); };
    };
    // The launchers to offer are written beside "tree" and not inside it, so they survive when the
    // loop clears the tree between cases.
    const std::string windows104 = dir_.write("windows-104.exe", launcherBytes(90000, 104, 2, ExecutableKind::WindowsAmd64)).string();
    const std::string linux104 = dir_.write("linux-104", launcherBytes(90000, 104, 3)).string();
    const std::string script = dir_.write("script", launcherBytes(9000, 104, 4, ExecutableKind::Unknown)).string();
    std::string arm = launcherBytes(9000, 104, 5);
    // An ELF header holds its machine type in two bytes from offset 18, low byte first here.
    // x86-64 is 62 and AArch64 is 183; both fit in the low byte, so byte 19 can stay as it is. The
    // rest remains a well-formed launcher, which leaves the machine as the only reason to refuse
    // it.
    arm[18] = static_cast<char>(183); // AArch64
    const std::string arm104 = dir_.write("arm-104", arm).string();
    struct Case {
        const char* label;
        // Changes the fresh copy before the command runs; null when the case needs the tree just
        // as it was published.
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> args;
        int exitCode;
        std::string says;               // on standard error
        std::string launcherVersion;    // published, when it succeeds
        std::string launcherChecksum;   // published, when it succeeds
    };
    // The cases differ from a working command in one respect each, so the message names the reason
    // being tested. For example, "another build as 103" has the size and version of the published
    // launcher but other content, which only the checksum in latest.txt can tell apart.
    const Case cases[] = {
        {"the same version again keeps the launcher", nullptr, {"--game-version", "8"}, 0,
         "launcher version 103 (the launcher it published already)", "103", launcherDigest},
        {"a later version keeps it too", nullptr, {"--game-version", "9", "--launcher-version", "103"}, 0, "", "103",
         launcherDigest},
        {"a version below the published one", nullptr, {"--game-version", "7"}, 2,
         "--game-version 7 is below the game_version 8 that " + (dir_.path() / "tree/patch/latest.txt").string() +
             " publishes: installed launchers would ignore it. To go back, publish the old release under a higher "
             "version: orvendal-publish rollback --out " + (dir_.path() / "tree").string() + " --to 7 --as 9",
         "", ""},
        {"a launcher version the published launcher is not built as", nullptr,
         {"--game-version", "9", "--launcher-version", "105"}, 2,
         "patch/latest_launcher.exe: built as launcher version 103, not 105; give the launcher to publish with "
         "--launcher", "", ""},
        {"the published launcher gone", remove("patch/latest_launcher.exe"), {"--game-version", "9"}, 2,
         "patch/latest_launcher.exe: missing, although latest.txt publishes a launcher with launcher version 103", "",
         ""},
        {"another build as 103 in its place", write("patch/latest_launcher.exe", launcherBytes(150000, 103, 6)),
         {"--game-version", "9"}, 2, "patch/latest_launcher.exe: not the launcher latest.txt publishes", "", ""},
        {"the kept launcher is not for --system", nullptr, {"--game-version", "9", "--system", "windows"}, 2,
         "patch/latest_launcher.exe: a launcher for linux, but --system says windows", "", ""},
        {"a Windows launcher for a tree of Linux launchers", nullptr, {"--game-version", "9", "--launcher", windows104},
         2, windows104 + ": a windows launcher, but the tree publishes a linux one", "", ""},
        {"a Linux launcher where --system says Windows", nullptr,
         {"--game-version", "9", "--launcher", linux104, "--system", "windows"}, 2,
         linux104 + ": a linux launcher, but --system says windows", "", ""},
        {"a script", nullptr, {"--game-version", "9", "--launcher", script}, 2,
         script + ": not an executable for Linux x86-64 (ELF) or Windows x64 (PE), so it is no launcher", "", ""},
        {"an executable for another machine", nullptr, {"--game-version", "9", "--launcher", arm104}, 2,
         arm104 + ": not an executable for Linux x86-64 (ELF) or Windows x64 (PE)", "", ""},
        {"a Linux launcher for the tree of Linux launchers", nullptr,
         {"--game-version", "9", "--launcher", linux104, "--system", "linux"}, 0, "", "104", sha256Of(linux104)},
        {"a Windows launcher once the tree holds no launcher", remove("patch/latest_launcher.exe"),
         {"--game-version", "9", "--launcher", windows104, "--system", "windows"}, 0, "", "104",
         sha256Of(windows104)},
        // Not the deployment's document: nothing of it is kept, as with none.
        {"a published document no trusted key verifies", write("patch/latest.sig", "forged"),
         {"--game-version", "9"}, 0, "patch/latest.txt: no trusted key verifies it; the launcher it publishes is not kept",
         "102", ""},
        {"a chunk list no trusted key verifies", write("patch/9/chunks.sig", std::string(256, 'x')),
         {"--game-version", "9"}, 2,
         "patch/9/chunks.sig: no trusted key verifies it (launchers would fetch whole gzip copies instead of chunks)",
         "", ""},
        {"a chunk list without its signature", remove("patch/9/chunks.sig"), {"--game-version", "9"}, 2,
         "patch/9/chunks.sig: cannot open", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed before copyOfBase, which throws on files left by the previous case. On the first
        // round there is nothing to remove, and remove_all does not treat that as an error.
        fs::remove_all(dir_.path() / "tree");
        const fs::path tree = copyOfBase();
        if (c.prepare)
            c.prepare(tree);
        // Read after prepare, so the comparison covers what the command did and not what the case
        // did to the tree beforehand.
        const std::string documentBefore = readFile(tree / "patch/latest.txt");
        const std::string launcherBefore = readFile(tree / "patch/latest_launcher.exe");
        ProcessResult result = version(tree, c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // An empty says is found at position 0 of any text, so cases without an expected message
        // pass here.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        const std::string document = readFile(tree / "patch/latest.txt");
        if (c.exitCode != 0) {
            EXPECT_EQ(document, documentBefore);
            // Compared inside EXPECT_TRUE so that a failure does not print two binaries of up to
            // 150,000 bytes.
            EXPECT_TRUE(readFile(tree / "patch/latest_launcher.exe") == launcherBefore);
            continue;
        }
        EXPECT_EQ(valueOf(document, "launcher_version"), c.launcherVersion) << document;
        EXPECT_EQ(valueOf(document, "launcher_checksum"), c.launcherChecksum) << document;
        // Success also means a tree that verifies as a whole. In the case with the forged
        // signature, this shows that publishing replaced latest.sig along with the document.
        ProcessResult verified = verify(tree);
        EXPECT_EQ(verified.exitCode, 0) << verified.out;
    }
}

// The expiry is that long after the moment of publishing, in UTC, to the
// second; a lifetime that is none is refused before anything is written.
TEST_F(PublishVersionTest, ExpiresInWritesTheMomentThatLongAfterNow)
{
    const fs::path tree = copyOfBase();
    struct Case {
        const char* lifetime;
        std::int64_t seconds; // 0: refused
    };
    // Leading zeros are accepted: "0365d" is 365 * 86400 = 31,536,000 seconds. The two longest
    // numbers are refused although their seconds fit in 64 bits: 9999999999 days is about 8.6e14
    // seconds, some 27 million years, which a four-digit year cannot express.
    const Case cases[] = {
        {"7d", 7 * 86400}, {"36h", 36 * 3600}, {"90m", 5400}, {"45s", 45}, {"0365d", 365 * 86400},
        {"0d", 0}, {"0s", 0}, {"-1d", 0}, {"+1d", 0}, {"7", 0}, {"d", 0}, {"7w", 0}, {"7D", 0}, {"1.5h", 0},
        {"7d12h", 0}, {" 7d", 0}, {"7d ", 0}, {"", 0}, {"99999999999d", 0}, {"9999999999d", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifetime);
        // The cases share one tree, so this is the document of the last accepted case. The refused
        // ones therefore run against a document that already has an expiry, and must leave it
        // alone.
        const std::string before = readFile(tree / "patch/latest.txt");
        // The tool reads its clock somewhere between start and end, so the expiry has to lie
        // between start and end, both moved on by the lifetime. With start 1000, end 1002 and
        // "45s", anything from 1045 to 1047 is right.
        const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));
        ProcessResult result = version(tree, {"--game-version", "8", "--expires-in", c.lifetime});
        const std::int64_t end = static_cast<std::int64_t>(std::time(nullptr));
        const std::string document = readFile(tree / "patch/latest.txt");
        if (c.seconds == 0) {
            // Exit code 1 marks an option that cannot be read; refusals that depend on the state
            // of the tree give 2.
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_NE(result.err.find("option '--expires-in': '" + std::string(c.lifetime) + "'"), std::string::npos)
                << result.err;
            EXPECT_EQ(document, before);
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string expires = valueOf(document, "expires");
        EXPECT_NE(document.find("\nexpires=" + expires + "\n"), std::string::npos) << document;
        const std::int64_t at = utcSeconds(expires);
        EXPECT_GE(at, start + c.seconds) << expires;
        EXPECT_LE(at, end + c.seconds) << expires;
        EXPECT_NE(result.err.find("expires " + expires), std::string::npos) << result.err;
        EXPECT_TRUE(verifyWithKey(document, readFile(tree / "patch/latest.sig"), readFile(demoKey("first.pem"))));
    }
    // Without the option the next document never expires, and says what that costs.
    ProcessResult unlimited = version(tree, {"--game-version", "8"});
    ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
    // The document replaced here still had the expiry from "0365d", the last accepted case, so
    // this also shows that version does not carry an old expiry over.
    EXPECT_FALSE(hasKey(readFile(tree / "patch/latest.txt"), "expires"));
    EXPECT_NE(unlimited.err.find("this one never does: a mirror could serve it for ever"), std::string::npos)
        << unlimited.err;
}

// Documents as this tool and others write them: only the top-level expires
// line changes (replaced in place, or added before the first section), every
// other byte stays, and the new pair verifies.
TEST_F(PublishVersionTest, RefreshSignsTheSameDocumentAgainWithANewExpiry)
{
    const fs::path tree = copyOfBase();
    const std::string published = readFile(tree / "patch/latest.txt");
    struct Case {
        const char* label;
        std::string document;
        std::string before; // what comes before the expires line in the result
        std::string after;  // and after it, the line end included
    };
    // Line ends, spacing and the comment are all unlike what the tool writes, so a refresh that
    // parsed the document and wrote it out again would be caught by the byte comparison below.
    const std::string sectioned = "game_version = 8\r\n; made by hand\r\nupdate_servers=2\r\n";
    // The expected result is before + "expires=<moment>" + after. For a document that ends without
    // a line end, before gains a "\n"; without it the result would read
    // "game_version=8expires=...". The expires line inside [mirror] must come through unchanged.
    const Case cases[] = {
        {"published without an expiry", published, published, "\n"},
        {"by hand, with an expiry, CRLF and a section",
         sectioned + "expires = 2020-01-01T00:00:00Z # stale\r\n[mirror]\r\nexpires=keep\r\n", sectioned,
         "\r\n[mirror]\r\nexpires=keep\r\n"},
        {"by hand, a section and no expiry", sectioned + "[mirror]\r\nexpires=keep\r\n", sectioned,
         "\r\n[mirror]\r\nexpires=keep\r\n"},
        {"by hand, no line end at the end", "game_version=8", "game_version=8\n", "\n"},
        {"a comment that looks like an expiry", "#expires=2020-01-01T00:00:00Z\ngame_version=8\n",
         "#expires=2020-01-01T00:00:00Z\ngame_version=8\n", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(tree / "patch/latest.txt", c.document);
        // Signed by the second key: the document stays whoever signed it.
        signWithOpenssl(tree / "patch/latest.txt", tree / "patch/latest.sig", demoKey("second.key"));
        // The second round meets the line that the first one wrote and must replace it; adding
        // another would break the comparison. Going from 30 days to one hour also shows that a
        // refresh may bring the expiry forward.
        for (const char* lifetime : {"30d", "1h"}) {
            const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr));
            ProcessResult result = refresh(tree, lifetime);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const std::string refreshed = readFile(tree / "patch/latest.txt");
            const std::string expires = valueOf(refreshed, "expires");
            // The moment is read back from the result because it is not known beforehand; all the
            // bytes around it are compared exactly. The bounds below then check the moment itself.
            EXPECT_EQ(refreshed, c.before + "expires=" + expires + c.after);
            const std::int64_t lifetimeSeconds = std::string(lifetime) == "30d" ? 30 * 86400 : 3600;
            EXPECT_GE(utcSeconds(expires), start + lifetimeSeconds) << expires;
            // The 60 seconds allow for the time the command takes to run, as the clock is not read
            // again afterwards.
            EXPECT_LE(utcSeconds(expires), start + lifetimeSeconds + 60) << expires;
            EXPECT_NE(result.err.find("refreshed patch/latest.txt: expires " + expires), std::string::npos)
                << result.err;
            EXPECT_TRUE(verifyWithKey(refreshed, readFile(tree / "patch/latest.sig"), readFile(demoKey("first.pem"))));
        }
    }
}

// Signing whatever the tree holds would make a tampered or foreign document
// good for launchers; refused, naming the file, with nothing written.
TEST_F(PublishVersionTest, RefreshRefusesADocumentTheDeploymentDidNotSign)
{
    // The third key lives outside the tree and is declared before the table, because one case
    // captures keys by reference and uses it when the loop runs.
    TempDir keys;
    ASSERT_EQ(runPublisher({"keygen", "--private", (keys.path() / "third.key").string(), "--public",
                            (keys.path() / "third.pem").string()})
                  .exitCode,
              0);
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
        std::vector<std::string> extra;
        std::string says;
    };
    // Messages contain the full path, so it is worked out before the tree exists; copyOfBase will
    // put the copy in this same place.
    const std::string latest = (dir_.path() / "tree/patch/latest.txt").string();
    // The signatures here fail for different reasons: a genuine one over other bytes, one by an
    // unknown key, and one by a key that --trust leaves out. The last case has a good signature
    // and gets as far as parsing, where the line without '=' is the reason given.
    const Case cases[] = {
        {"changed after signing",
         [](const fs::path& tree) { writeFile(tree / "patch/latest.txt", "game_version=99\n"); }, {},
         latest + ": no trusted key verifies it with "},
        {"the signature of another document",
         [](const fs::path& tree) {
             fs::copy_file(tree / "patch/8/checksums.sig", tree / "patch/latest.sig",
                           fs::copy_options::overwrite_existing);
         },
         {}, latest + ": no trusted key verifies it"},
        {"signed by a key the deployment does not trust",
         [&](const fs::path& tree) {
             signWithOpenssl(tree / "patch/latest.txt", tree / "patch/latest.sig", (keys.path() / "third.key").string());
         },
         {}, latest + ": no trusted key verifies it"},
        {"signed by the second key where only the first is trusted",
         [](const fs::path& tree) {
             signWithOpenssl(tree / "patch/latest.txt", tree / "patch/latest.sig", demoKey("second.key"));
         },
         {"--trust", demoKey("first.pem")}, latest + ": no trusted key verifies it"},
        {"no signature", [](const fs::path& tree) { fs::remove(tree / "patch/latest.sig"); }, {},
         "patch/latest.sig: cannot open"},
        {"no document", [](const fs::path& tree) { fs::remove(tree / "patch/latest.txt"); }, {},
         "patch/latest.txt: cannot open"},
        {"signed, but not a document launchers read",
         [](const fs::path& tree) {
             writeFile(tree / "patch/latest.txt", "game_version=8\nno value here\n");
             signWithOpenssl(tree / "patch/latest.txt", tree / "patch/latest.sig", demoKey("first.key"));
         },
         {}, latest + ": malformed: no '=' found on line #2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir_.path() / "tree");
        const fs::path tree = copyOfBase();
        c.change(tree);
        const std::string document = readFile(tree / "patch/latest.txt");
        const std::string signature = readFile(tree / "patch/latest.sig");
        ProcessResult result = refresh(tree, "7d", c.extra);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(readFile(tree / "patch/latest.txt"), document);
        // The signature is binary, so it too is compared without being printed on failure. It must
        // stay as it was along with the document, since the two are only valid as a pair.
        EXPECT_TRUE(readFile(tree / "patch/latest.sig") == signature);
    }
}

} // namespace
} // namespace orvendal

namespace orvendal {
namespace {

// A rollout leaves game_version, all that older launchers read, at the
// version everyone has, and names the new one beside it with its own lists;
// the launcher the document published stays published.
TEST_F(PublishVersionTest, RolloutNamesTheNewVersionBesideTheOneEveryoneHas)
{
    const fs::path tree = copyOfBase();
    // Kept for the launcher fields: the rollout command names no --launcher, so these must be
    // carried over from this document.
    const std::string before = readFile(tree / "patch/latest.txt");
    // With --rollout, --game-version names the version to hand out to a share, and the
    // game_version in the document stays at 8.
    ProcessResult rolled = version(tree, {"--game-version", "9", "--rollout", "30"});
    ASSERT_EQ(rolled.exitCode, 0) << rolled.err;
    EXPECT_NE(rolled.err.find("game version 8, version 9 for 30% of the installations"), std::string::npos)
        << rolled.err;
    const std::string document = readFile(tree / "patch/latest.txt");
    EXPECT_EQ(valueOf(document, "game_version"), "8");
    EXPECT_EQ(valueOf(document, "patch_info_checksum"), sha256Of(tree / "patch/8/checksums.txt"));
    EXPECT_EQ(valueOf(document, "chunk_list_checksum"), sha256Of(tree / "patch/8/chunks.txt"));
    EXPECT_EQ(valueOf(document, "rollout_version"), "9");
    EXPECT_EQ(valueOf(document, "rollout_percent"), "30");
    EXPECT_EQ(valueOf(document, "rollout_patch_info_checksum"), sha256Of(tree / "patch/9/checksums.txt"));
    EXPECT_EQ(valueOf(document, "rollout_chunk_list_checksum"), sha256Of(tree / "patch/9/chunks.txt"));
    for (const char* key : {"launcher_version", "launcher_checksum", "launcher_size"})
        EXPECT_EQ(valueOf(document, key), valueOf(before, key)) << key;
    ProcessResult sound = verify(tree);
    EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;

    // verify reads the rollout's lists as the launchers inside its share do.
    {
        // Works on a second copy so that the later steps still find a sound tree. Version 7's list
        // comes with its own valid signature, so only rollout_patch_info_checksum can show that it
        // does not belong under patch/9.
        TempDir other;
        fs::copy(tree, other.path() / "tree", fs::copy_options::recursive);
        fs::copy_file(tree / "patch/7/checksums.txt", other.path() / "tree/patch/9/checksums.txt",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(tree / "patch/7/checksums.sig", other.path() / "tree/patch/9/checksums.sig",
                      fs::copy_options::overwrite_existing);
        ProcessResult swapped = verify(other.path() / "tree");
        EXPECT_EQ(swapped.exitCode, 3);
        EXPECT_NE(swapped.out.find("patch/9/checksums.txt: SHA-256"), std::string::npos) << swapped.out;
    }

    // Another share of the same version, then 100: a plain document of 9.
    ASSERT_EQ(version(tree, {"--game-version", "9", "--rollout", "0"}).exitCode, 0);
    // A share of 0 keeps the rollout in the document with nobody in it, unlike 100, which ends it.
    // The share may also go down, here from 30 to 0.
    EXPECT_EQ(valueOf(readFile(tree / "patch/latest.txt"), "rollout_percent"), "0");
    EXPECT_EQ(valueOf(readFile(tree / "patch/latest.txt"), "game_version"), "8");
    ProcessResult all = version(tree, {"--game-version", "9", "--rollout", "100"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const std::string finished = readFile(tree / "patch/latest.txt");
    // At 100 the new version moves into the plain keys with its own digests, and the rollout keys
    // disappear, so launchers that read only game_version get 9 as well.
    EXPECT_EQ(valueOf(finished, "game_version"), "9");
    EXPECT_EQ(valueOf(finished, "patch_info_checksum"), sha256Of(tree / "patch/9/checksums.txt"));
    EXPECT_FALSE(hasKey(finished, "rollout_version")) << finished;
    EXPECT_FALSE(hasKey(finished, "rollout_percent")) << finished;
}

TEST_F(PublishVersionTest, RolloutRefusesWhatWouldSplitOrStrandPlayers)
{
    // Code 1 is for a share that is no percentage, 2 for a request that clashes with the tree.
    // Version 10 is not released in any case here, yet while 9 is being rolled out the message is
    // about the rollout, so that check comes before the look at the lists. Plain 8 is refused
    // during a rollout of 9 although it equals game_version, since some installations may have 9
    // already.
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> before; // version commands that succeed first
        std::vector<std::string> words;
        int code;
        const char* says;
    } cases[] = {
        {"a share above 100", {}, {"--game-version", "9", "--rollout", "101"}, 1, "--rollout"},
        {"the version everyone has", {}, {"--game-version", "8", "--rollout", "50"}, 2, "publishes to everyone already"},
        {"a version below it", {}, {"--game-version", "7", "--rollout", "50"}, 2, "is below the game_version 8"},
        {"another version while one is under way", {{"--game-version", "9", "--rollout", "10"}},
         {"--game-version", "10", "--rollout", "20"}, 2, "rolls out version 9 to 10% of the installations: finish it"},
        {"a plain version below the one under way", {{"--game-version", "9", "--rollout", "10"}},
         {"--game-version", "8"}, 2, "is below version 9, which"},
        {"a version not released", {}, {"--game-version", "10", "--rollout", "50"}, 2, "patch/10/checksums.txt: missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy(base(), dir.path() / "tree", fs::copy_options::recursive);
        const fs::path tree = dir.path() / "tree";
        for (const std::vector<std::string>& words : c.before)
            ASSERT_EQ(version(tree, words).exitCode, 0);
        // Taken after the preparing commands, so where a rollout is under way the document to be
        // preserved is the one that names version 9 at 10%.
        const std::string document = readFile(tree / "patch/latest.txt");
        ProcessResult refused = version(tree, c.words);
        EXPECT_EQ(refused.exitCode, c.code) << refused.err;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(tree / "patch/latest.txt"), document);
    }

    // With nothing published to everyone, there is nothing to stay on.
    TempDir dir;
    fs::copy(base(), dir.path() / "tree", fs::copy_options::recursive);
    // Document and signature go together, which leaves a tree with releases but nothing published.
    // That is a different state from a document whose signature is missing.
    fs::remove(dir.path() / "tree/patch/latest.txt");
    fs::remove(dir.path() / "tree/patch/latest.sig");
    ProcessResult first = version(dir.path() / "tree", {"--game-version", "8", "--rollout", "50"});
    EXPECT_EQ(first.exitCode, 2);
    EXPECT_NE(first.err.find("publish the first version without --rollout"), std::string::npos) << first.err;
}

} // namespace
} // namespace orvendal
