// orvendal-publish, run as the real executable against real files, with the
// launcher's own digest, unpacking, signature and INI code and the openssl
// command-line tool as the independent judges of what it writes.

#include "tools/publish_process.h"

#include "tools/launcher_files.h"
#include "config/ini_reader.h"
#include "platform/text_encoding.h"
#include "support/build_directory.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "transfer/http_transfer.h"
#include "transfer/digests.h"
#include "transfer/signature.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::launcherBytes;
using test::ProcessResult;
using test::readFile;
using test::runPublisher;
using test::TempDir;
using test::writeFile;

// The code page the list test uses to turn published path bytes back into UTF-8. The publisher
// runs there without --code-page, so the test also holds the tool's default to this page; a
// changed default would show up as a path that gameFiles() does not know.
const char* const cp1252 = "WINDOWS-1252";

// Only builds the path. The key pairs must already lie in demo-keys under the build directory,
// since nothing here creates them or checks that they exist.
fs::path demoKey(const char* name)
{
    return test::buildDirectory() / "demo-keys" / name;
}

// Text lines mixed with pseudo-random bytes: compresses, but not to nothing.
std::string mixedBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes;
    bytes.reserve(size);
    // Unsigned arithmetic wraps modulo 2^32, so each seed gives one fixed start, 2654435762 for
    // seed 1. The same size and seed therefore give the same bytes in every run, which lets tests
    // compare a file with gameFiles() instead of keeping a second copy.
    std::uint32_t state = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        // About one draw in three adds a text line of 24 to 26 bytes, and the others add 16 raw
        // bytes. The mix keeps a gzip copy clearly smaller than its source yet still large, which
        // the tests on size limits and truncation depend on.
        if (state % 3 == 0) {
            bytes += "line " + std::to_string(state % 1000) + " of the game data\n";
        } else {
            for (int i = 0; i < 16; ++i) {
                state = state * 1664525u + 1013904223u;
                // Takes the top byte of the state, because the low bits of a generator modulo 2^32
                // repeat after short periods and would compress far better than intended.
                bytes.push_back(static_cast<char>(state >> 24));
            }
        }
    }
    // The last block can overshoot by up to 25 bytes, as when a 26-byte line is added with one
    // byte still to go. Cutting back here makes the size exact, also for size 0, where the loop
    // never runs.
    bytes.resize(size);
    return bytes;
}

// Relative path (bytes) to content of every file under `root`; directories
// appear with the content "<dir>".
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    // Directories are recorded as well as files, so a leftover empty directory makes two snapshots
    // differ. The map orders the entries by name, so the unspecified order of the directory
    // iterator does not matter when snapshots are compared.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // On Linux string() gives the name's bytes unchanged, so paths stored in the code page,
        // which are not UTF-8, survive as map keys.
        std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_directory() ? "<dir>" : readFile(entry.path());
    }
    return files;
}

// Splits at '\n' only. A '\r' stays at the end of its line, blank lines are kept as empty strings,
// and a final newline adds no extra entry: "a\n\nb\n" gives "a", "" and "b", and empty text gives
// nothing.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// Keeps empty fields, so N tabs always give N + 1 fields: "a\t\tb" gives "a", "" and "b", and an
// empty line gives one empty field. The tests count on this to notice a list line with too few or
// too many columns.
std::vector<std::string> tabFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The condition finds the next tab and stores it before the body runs, and the step then moves
    // start just past it. When no tab is left the loop ends with start at the beginning of the
    // last field.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    // The rest after the last tab, which is empty if the line ends in one. Without this push the
    // digest, the last column of a list line, would be lost.
    fields.push_back(line.substr(start));
    return fields;
}

// The game the publishing tests start from (names in UTF-8, as on Linux).
const std::map<std::string, std::string>& gameFiles()
{
    // Built once on the first call and then shared, so the 5 MiB archive is generated a single
    // time. The entries cover a name with é (byte E9 when published), one with € (byte 80), an
    // empty file, nested directories and a file of several megabytes.
    static const std::map<std::string, std::string> files{
        {"system/Velquin.exe", mixedBytes(300000, 1)},
        {"data/café menu.txt", "Menu\nSoup\n"},
        {"data/maps/level 1.map", mixedBytes(50000, 2)},
        {"€uro.txt", "euro\n"},
        {"empty.dat", ""},
        {"big/archive.pak", mixedBytes(5u << 20, 3)},
    };
    return files;
}

void writeGame(const fs::path& directory)
{
    for (const auto& [name, content] : gameFiles()) {
        // For a top-level name such as empty.dat the parent is the game directory itself, so this
        // call also creates the root; no caller has to make it first.
        fs::create_directories((directory / name).parent_path());
        writeFile(directory / name, content);
    }
}

// Four non-blank lines, a title, two text lines and an https link, make exactly one whole entry.
// The CRLF ends and the blank line in the middle are there to show that publishing leaves them
// untouched.
const std::string newsText = "Season one\r\nThe gates open\r\n\r\nNew maps\r\nhttps://example.invalid/news\r\n";

// Holds one published tree for the whole suite, since making it takes three publisher runs over
// several megabytes. Tests must treat reference() and game() as read-only and copy what they want
// to change, or later tests would see the change. HandMadeTreeTest inherits the suite set-up too,
// so the tree is built again for that suite.
class PublishTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come first, because game(), launcherFile() and reference() all go through shared_.
        // The inputs are then written before publishAll, which reads the game, the launcher and
        // news.txt from there.
        shared_ = new TempDir;
        writeGame(game());
        writeFile(launcherFile(), launcherBytes(200000, 103, 9));
        writeFile(shared_->path() / "news.txt", newsText);
        // publishAll returns the collected error text, so comparing it with "" prints the exit
        // codes and messages of the failed commands when the set-up goes wrong.
        ASSERT_EQ(publishAll(game(), reference()), "");
    }
    static void TearDownTestSuite()
    {
        delete shared_;
        // Reset to null so that the pointer does not dangle between suites; the next suite that
        // inherits this fixture assigns a new directory.
        shared_ = nullptr;
    }

    // This and the next two paths go through shared_, so they may be used only between the suite's
    // set-up and tear-down, not in initialisers of static objects.
    static fs::path game() { return shared_->path() / "game"; }
    static fs::path launcherFile() { return shared_->path() / "launcher.bin"; }
    // A complete tree (release 7, a launcher 1.03, news) published once.
    static fs::path reference() { return shared_->path() / "reference"; }

    // The .key files hold private keys, for commands that sign, and the .pem files hold public
    // keys, for verify and --trust. The publisher refuses one where it wants the other with exit
    // code 2.
    static std::string firstKey() { return demoKey("first.key").string(); }
    static std::string firstPem() { return demoKey("first.pem").string(); }
    static std::string secondKey() { return demoKey("second.key").string(); }
    static std::string secondPem() { return demoKey("second.pem").string(); }

    // Publishes as version 7 under the first key, with the extra options added at the end. They
    // can only add options: the tool refuses one given twice, so tests that need another version
    // number or key call runPublisher themselves.
    static ProcessResult release(const fs::path& gameDirectory, const fs::path& tree, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"release", "--game", gameDirectory.string(), "--version", "7",
                                      "--out", tree.string(), "--key", firstKey()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }

    // Release, version document with launcher and news; empty text when all
    // three succeeded, else what went wrong.
    static std::string publishAll(const fs::path& gameDirectory, const fs::path& tree)
    {
        // The elements of a braced list are evaluated from left to right, which this relies on:
        // version refuses to point at a release that does not exist yet, so release must have
        // finished first. All three commands run even if an earlier one fails, and each failure is
        // reported.
        std::vector<ProcessResult> results{
            release(gameDirectory, tree),
            runPublisher({"version", "--out", tree.string(), "--game-version", "7", "--key", firstKey(),
                          "--launcher", launcherFile().string(), "--launcher-version", "103", "--update-servers", "2"}),
            runPublisher({"news", "--in", (shared_->path() / "news.txt").string(), "--out", tree.string(), "--key",
                          firstKey()}),
        };
        std::string problems;
        for (const ProcessResult& result : results) {
            if (result.exitCode != 0)
                problems += "exit " + std::to_string(result.exitCode) + ": " + result.err;
        }
        return problems;
    }

    // Runs verify with one --key for each public key. The tests read its result in three parts:
    // exit code 0 for a sound tree and 3 for a faulty one, the problems on standard output, and
    // warnings and the summary on standard error.
    static ProcessResult verify(const fs::path& tree, std::vector<std::string> keys = {firstPem()},
                                std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"verify", "--tree", tree.string()};
        for (const std::string& key : keys) {
            args.push_back("--key");
            args.push_back(key);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }

    // A raw pointer because the directory has to be made in SetUpTestSuite and deleted in
    // TearDownTestSuite, not at static initialisation and exit.
    static TempDir* shared_;
};

TempDir* PublishTest::shared_ = nullptr;

TEST_F(PublishTest, PublishedTreeVerifiesUnderEitherKeyListAndNotUnderAStrangerKey)
{
    ProcessResult withFirst = verify(reference());
    EXPECT_EQ(withFirst.exitCode, 0) << withFirst.out << withFirst.err;
    // Problems go to standard output, so a sound tree must leave it empty; the exit code alone
    // would not show a stray message.
    EXPECT_EQ(withFirst.out, "");
    // The key that fits comes second, so a verifier that tried only the first key of the list
    // would fail here.
    ProcessResult withBoth = verify(reference(), {secondPem(), firstPem()});
    EXPECT_EQ(withBoth.exitCode, 0) << withBoth.out << withBoth.err;

    ProcessResult withSecond = verify(reference(), {secondPem()});
    EXPECT_EQ(withSecond.exitCode, 3);
    // All three signatures have to be named, which means verify goes on after the first one that
    // fails and reports the whole tree in one run.
    for (const char* signature : {"patch/latest.sig", "patch/7/checksums.sig", "patch/news.sig"})
        EXPECT_NE(withSecond.out.find(signature), std::string::npos) << signature << "\n" << withSecond.out;
}

// Every line of the list, judged with the launcher's own functions: the copy's
// SHA-256 with fileSha256Hex, the copy unpacked with gunzipFile, the CRC with
// crc32Update.
TEST_F(PublishTest, FileListDescribesEveryGameFileAsTheLauncherReadsIt)
{
    // The game is published with the default options, so the list, the copies and the signature
    // checked below are what a plain release command writes.
    const fs::path version = reference() / "patch" / "7";
    std::string list = readFile(version / "checksums.txt");
    ASSERT_FALSE(list.empty());
    // The list must end in a newline and hold no '\r'. A carriage return would stick to the last
    // field, the digest, and make it 65 characters long.
    EXPECT_EQ(list.back(), '\n');
    EXPECT_EQ(list.find('\r'), std::string::npos);
    EXPECT_TRUE(verifyWithKey(list, readFile(version / "checksums.sig"), readFile(firstPem())));

    // The launcher's functions take wide-string paths, while a stored copy is named by raw
    // code-page bytes. Each copy is therefore brought here under the plain name copy.gz before it
    // is hashed and unpacked.
    TempDir work;
    std::vector<std::string> paths;
    for (const std::string& line : lines(list)) {
        std::vector<std::string> fields = tabFields(line);
        // The five fields are the path, the plain size, the gzip size, the CRC-32 of the plain
        // content and the SHA-256 of the gzip copy. ASSERT is needed, since the lines below index
        // up to fields[4].
        ASSERT_EQ(fields.size(), 5u) << line;
        const std::string& path = fields[0];
        paths.push_back(path);
        // Goes the opposite way to the publisher, from code-page bytes to UTF-8: "caf\xE9" becomes
        // "café", the spelling gameFiles() uses. The ASSERT on count keeps at() from throwing for
        // an unknown name.
        std::string utf8 = platform::toUtf8(platform::decodeCodePage(path, cp1252));
        ASSERT_EQ(gameFiles().count(utf8), 1u) << utf8;
        const std::string& content = gameFiles().at(utf8);

        // The server-side name is the published bytes, not UTF-8.
        fs::path copy = version / "files" / (path + ".gz");
        ASSERT_TRUE(fs::is_regular_file(copy)) << utf8;
        // The name copy.gz is used again for every line, and copy_file fails on an existing target
        // unless it is told to overwrite.
        fs::copy_file(copy, work.path() / "copy.gz", fs::copy_options::overwrite_existing);
        std::string gzip = readFile(copy);
        // A gzip header is 10 bytes long, so the checks of its parts below need at least that
        // many.
        ASSERT_GE(gzip.size(), 10u);
        // The first two bytes mark gzip, 08 is deflate, and a flag byte of 00 means that no file
        // name or extra field follows. The explicit length 4 is needed because the literal
        // contains a NUL, where a string built from the bare pointer would depend on its end.
        EXPECT_EQ(gzip.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4)) << utf8 << ": no name, no extra fields";
        // Bytes 4 to 7 hold the modification time. A real time there would change the copy and its
        // SHA-256 from run to run and break the test for identical trees.
        EXPECT_EQ(gzip.substr(4, 4), std::string(4, '\0')) << utf8 << ": no time stamp";

        EXPECT_EQ(fields[1], std::to_string(content.size())) << utf8;
        EXPECT_EQ(fields[2], std::to_string(gzip.size())) << utf8;
        EXPECT_EQ(fields[3], crc32Text(crc32Update(0, content.data(), content.size()))) << utf8;
        EXPECT_EQ(fields[4], fileSha256Hex(work.wide() + L"/copy.gz")) << utf8;
        ASSERT_TRUE(gunzipFile(work.wide() + L"/copy.gz", work.wide() + L"/plain")) << utf8;
        EXPECT_EQ(readFile(work.path() / "plain"), content) << utf8;
    }
    EXPECT_EQ(paths.size(), gameFiles().size());
    // std::string compares bytes as unsigned values, so the order is that of the published bytes:
    // "\x80uro.txt" comes after "system/Velquin.exe", at the end of the list.
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_NE(std::find(paths.begin(), paths.end(), "data/caf\xE9 menu.txt"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "\x80uro.txt"), paths.end());
    // The empty file has the plain size 0 and CRC 00000000, yet its copy takes 20 bytes: 10 of
    // header, 2 for an empty deflate block and 8 for the trailer with CRC and length.
    EXPECT_NE(list.find("empty.dat\t0\t20\t00000000\t"), std::string::npos);
}

TEST_F(PublishTest, SameInputGivesByteIdenticalTrees)
{
    TempDir other;
    ASSERT_EQ(publishAll(game(), other.path() / "tree"), "");
    // The snapshots include the .sig files and latest.txt, so this also demands that signing gives
    // the same bytes for the same input and that no clock time or output path gets into a
    // document.
    EXPECT_EQ(snapshot(other.path() / "tree"), snapshot(reference()));

    // Replacing a version with itself changes nothing either.
    ProcessResult again = release(game(), other.path() / "tree", {"--force"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(snapshot(other.path() / "tree"), snapshot(reference()));
}

TEST_F(PublishTest, VersionDocumentPublishesTheLauncherCopyAndItsDigest)
{
    std::string document = readFile(reference() / "patch" / "latest.txt");
    std::istringstream stream(document);
    IniReader reader(stream);
    const IniSection& root = reader.root();
    EXPECT_EQ(root.value("game_version"), "7");
    EXPECT_EQ(root.value("launcher_version"), "103");
    // The digest is computed from the original launcher and not from the copy in the tree.
    // Together with the byte comparison below, it ties the document, the published copy and the
    // input to one another.
    EXPECT_EQ(root.value("launcher_checksum"), fileSha256Hex(platform::fromUtf8(launcherFile().string())));
    EXPECT_EQ(toInt(root.value("launcher_size")), 200000);
    EXPECT_EQ(root.value("update_servers"), "2");
    EXPECT_EQ(readFile(reference() / "patch" / "latest_launcher.exe"), readFile(launcherFile()));
    // The signature covers the document text exactly as it was read, so any rewriting of
    // latest.txt after signing would make this fail.
    EXPECT_TRUE(verifyWithKey(document, readFile(reference() / "patch" / "latest.sig"), readFile(firstPem())));
}

TEST_F(PublishTest, VersionDocumentWithoutLauncherKeepsLaunchersAsTheyAre)
{
    TempDir dir;
    fs::create_directories(dir.path() / "patch");
    // Only the release is copied, without latest.txt or a launcher, so the command finds no
    // earlier document whose launcher values it could carry over.
    fs::copy(reference() / "patch" / "7", dir.path() / "patch" / "7", fs::copy_options::recursive);
    ProcessResult result = runPublisher({"version", "--out", dir.path().string(), "--game-version", "7", "--key", firstKey()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::wstring version = platform::fromUtf8((dir.path() / "patch/7").string());
    // The whole document is compared, so the order of keys and the defaults are fixed as well:
    // launcher version 102, an empty checksum, size 0 and one update server. The last two lines
    // bind the document to the lists of version 7 by their SHA-256.
    EXPECT_EQ(dir.read("patch/latest.txt"),
              "game_version=7\nlauncher_version=102\nlauncher_checksum=\nlauncher_size=0\nupdate_servers=1\n"
              "patch_info_checksum=" + fileSha256Hex(version + L"/checksums.txt") + "\n"
              "chunk_list_checksum=" + fileSha256Hex(version + L"/chunks.txt") + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "patch" / "latest_launcher.exe"));
}

// Launchers would end every run with "Loading patch info failed!" or a failed
// verification; the document on the server stays as it was.
TEST_F(PublishTest, VersionPointsLaunchersOnlyAtAVersionTheyCanLoad)
{
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    // Works on a copy of the full tree, so a latest.txt already exists and the test can show that
    // a refused command leaves it as it was.
    fs::copy(reference(), tree, fs::copy_options::recursive);
    const std::string before = readFile(tree / "patch" / "latest.txt");
    ProcessResult third = runPublisher({"keygen", "--private", (dir.path() / "third.key").string(), "--public",
                                        (dir.path() / "third.pem").string()});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    // Version 8, signed with a key the deployment's launchers do not know.
    ProcessResult foreign = runPublisher({"release", "--game", game().string(), "--version", "8", "--out", tree.string(),
                                          "--key", (dir.path() / "third.key").string(), "--trust",
                                          (dir.path() / "third.pem").string()});
    ASSERT_EQ(foreign.exitCode, 0) << foreign.err;
    // Version 10 gets a list without a signature file. That separates "cannot open the signature"
    // from the case of version 8, where a signature is there but no trusted key fits.
    fs::create_directories(tree / "patch" / "10");
    writeFile(tree / "patch" / "10" / "checksums.txt", readFile(tree / "patch" / "7" / "checksums.txt"));
    struct Case {
        const char* version;
        std::string says;
    };
    // One case for each way a version can be unusable: 9 was never released, 8 is signed by an
    // untrusted key, and 10 has no signature. Each must be named by the file at fault.
    const Case cases[] = {
        {"9", "patch/9/checksums.txt: missing; release version 9 first (launchers would fail with \"Loading patch "
              "info failed!\")"},
        {"8", "patch/8/checksums.sig: no trusted key verifies it"},
        {"10", "patch/10/checksums.sig: cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ProcessResult result =
            runPublisher({"version", "--out", tree.string(), "--game-version", c.version, "--key", firstKey()});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Checked after every case, so a refused run that had already touched the document would
        // be caught at the case that did it.
        EXPECT_EQ(readFile(tree / "patch" / "latest.txt"), before);
    }
}

// A launcher published under another version than its own would find a
// newer one published at every start, and replace itself for ever.
TEST_F(PublishTest, VersionPublishesALauncherOnlyUnderTheVersionBuiltIntoIt)
{
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "patch");
    fs::copy(reference() / "patch" / "7", tree / "patch" / "7", fs::copy_options::recursive);
    // Two launchers joined into one file hold two version markers, 103 and 104, so no single
    // version can be read from it. The next file repeats the marker 105, which stays unambiguous
    // and is accepted.
    const fs::path twoVersions = dir.write("two.bin", launcherBytes(5000, 103, 1) + launcherBytes(5000, 104, 2));
    const fs::path sameTwice = dir.write("same.bin", launcherBytes(5000, 105, 3) + launcherBytes(5000, 105, 4));
    // Starts like a Linux executable, so it passes the check of the file type and is refused only
    // for lacking the version marker.
    const fs::path noMarker =
        dir.write("plain.bin", test::executableHead(platform::ExecutableKind::LinuxX86_64) + mixedBytes(5000, 5));
    // The launcher this build produced, which ties the marker search to a real binary. Its version
    // 102 is published with a message that it is not above 102, and that is a warning, not an
    // error.
    const fs::path builtLauncher = test::buildDirectory() / "src" / "app" / "orvendal";
    struct Case {
        const char* label;
        fs::path launcher;
        std::vector<std::string> extra;
        int exitCode;
        std::string says;          // in the message
        std::string published;     // launcher_version published
    };
    // The version is taken from the file itself and --launcher-version only has to agree with it:
    // 104 for a launcher built as 103 is refused, and leaving the option out publishes 103.
    const Case cases[] = {
        {"built as 103, published as 104", launcherFile(), {"--launcher-version", "104"}, 2,
         "built as launcher version 103, not 104; launchers updated to it would find a newer launcher published "
         "at every start", ""},
        {"the version it was built as", launcherFile(), {"--launcher-version", "103"}, 0, "", "103"},
        {"the built-in version by default", launcherFile(), {}, 0, "", "103"},
        {"the marker repeated", sameTwice, {}, 0, "", "105"},
        {"this build's launcher", builtLauncher, {}, 0, "launcher version 102 is not above 102", "102"},
        {"two versions", twoVersions, {}, 2, "holds two launcher versions (103 and 104)", ""},
        {"no launcher of this project", noMarker, {"--launcher-version", "103"}, 2,
         "holds no launcher version (ORVENDAL-LAUNCHER-VERSION=N;)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this a document from the previous case would remain, and the check that a
        // refused launcher leaves no latest.txt would fail for the wrong reason.
        fs::remove_all(tree / "patch" / "latest.txt");
        std::vector<std::string> args{"version", "--out", tree.string(), "--game-version", "7", "--key", firstKey(),
                                      "--launcher", c.launcher.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProcessResult result = runPublisher(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // An empty text is found in any string, so cases without an expected message pass this
        // check and rest on the exit code and the published version.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        if (c.published.empty()) {
            EXPECT_FALSE(fs::exists(tree / "patch" / "latest.txt"));
            continue;
        }
        std::istringstream stream(readFile(tree / "patch" / "latest.txt"));
        EXPECT_EQ(IniReader(stream).root().value("launcher_version"), c.published);
    }
}

TEST_F(PublishTest, NewsIsCopiedByteForByteAndSigned)
{
    std::string news = readFile(reference() / "patch" / "news.txt");
    // A comparison of the full content, so a changed line end, a dropped blank line or an added
    // newline at the end would all count as an error.
    EXPECT_EQ(news, newsText);
    EXPECT_TRUE(verifyWithKey(news, readFile(reference() / "patch" / "news.sig"), readFile(firstPem())));
}

TEST_F(PublishTest, NewsWithFewerThanFourUsableLinesIsPublishedWithAWarning)
{
    TempDir dir;
    // Three usable lines, "Only", "three" and "lines", where an entry needs four. The mixed line
    // ends and the blank lines must still arrive unchanged, since a warning does not alter the
    // text.
    dir.write("news.txt", "Only\r\n\r\nthree\nlines\n\n");
    ProcessResult result = runPublisher({"news", "--in", (dir.path() / "news.txt").string(), "--out",
                                         (dir.path() / "tree").string(), "--key", firstKey()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("warning"), std::string::npos) << result.err;
    EXPECT_EQ(dir.read("tree/patch/news.txt"), "Only\r\n\r\nthree\nlines\n\n");
}

// The launcher reads the news in the code page and opens only web links:
// what it would show wrongly, or not at all, is converted, refused or named.
TEST_F(PublishTest, NewsIsWrittenInTheCodePageWithLinksTheLauncherOpens)
{
    const std::string entry = "Title\nUpper\nLower\nhttps://example.invalid/\n";
    struct Case {
        const char* label;
        std::string input;
        int exitCode;
        std::string published; // news.txt, when published
        // For the Russian word the expected message lists each character that cannot be written
        // once: the letter \xD0\xBE occurs twice in the input and once in the message.
        std::string says;      // on standard error
    };
    const Case cases[] = {
        {"UTF-8, converted", "Gro\xC3\x9F" "e Welt \xE2\x82\xAC\nb\nc\nhttps://example.invalid/\n", 0,
         "Gro\xDF" "e Welt \x80\nb\nc\nhttps://example.invalid/\n", "converted from UTF-8 to WINDOWS-1252"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" "caf\xC3\xA9\nb\nc\nhttps://example.invalid/\n", 0,
         "caf\xE9\nb\nc\nhttps://example.invalid/\n", "converted"},
        {"already in the code page", "caf\xE9\r\nb\r\nc\r\nhttps://example.invalid/\r\n", 0,
         "caf\xE9\r\nb\r\nc\r\nhttps://example.invalid/\r\n", "4 usable line(s)"},
        {"characters the code page cannot write", entry + "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\n", 2, "",
         "news.txt, line 5: WINDOWS-1252 cannot write '\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x81\xD1\x82\xD0\xB8'"},
        {"neither UTF-8 nor the code page", "a\nb \x81\nc\nhttps://example.invalid/\n", 2, "",
         "news.txt, line 2: neither UTF-8 nor WINDOWS-1252 text"},
        {"a NUL byte", "a\nb\nc\0d\nhttps://example.invalid/\n"s, 2, "", "news.txt, line 3: holds a NUL byte"},
        {"a plain web link", "a\nb\nc\nhttp://example.invalid/\n", 2, "",
         "news.txt, line 4: the link of entry 1, 'http://example.invalid/', is not an https:// address"},
        {"a link with a blank", entry + "\na\nb\nc\nhttps://example.invalid/two words\n", 2, "",
         "news.txt, line 9: the link of entry 2"},
        {"no link at all", "a\nb\nc\nSee you soon!\n", 2, "", "the link of entry 1, 'See you soon!'"},
        {"a bad link in an entry never shown", entry + entry + entry + "a\nb\nc\nftp://example.invalid/\n", 0,
         entry + entry + entry + "a\nb\nc\nftp://example.invalid/\n",
         "news.txt has 4 entries; the launcher shows the first 3: nothing from line 13 on will appear"},
        {"lines left over", entry + "one\ntwo\n", 0, entry + "one\ntwo\n",
         "news.txt, line 5: the last 2 non-blank line(s) make no whole entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, so a news.txt found or not found at the end can only come
        // from this case's run.
        TempDir dir;
        dir.write("news.txt", c.input);
        ProcessResult result = runPublisher({"news", "--in", (dir.path() / "news.txt").string(), "--out",
                                             (dir.path() / "tree").string(), "--key", firstKey()});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        if (c.exitCode != 0) {
            // Text that is refused must leave no document at all, even if the fault lies in a late
            // line, so the whole input has to be checked before anything is written.
            EXPECT_FALSE(fs::exists(dir.path() / "tree/patch/news.txt"));
            continue;
        }
        const std::string published = readFile(dir.path() / "tree/patch/news.txt");
        EXPECT_EQ(published, c.published);
        // The signature has to match the converted bytes as published, not the UTF-8 text that was
        // handed in.
        EXPECT_TRUE(verifyWithKey(published, readFile(dir.path() / "tree/patch/news.sig"), readFile(firstPem())));
    }
}

// --utf8 writes the text the writer gave (UTF-8 or the code page's) as UTF-8
// after the byte order mark, the only thing that tells launchers to read it so.
TEST_F(PublishTest, Utf8NewsStartsWithTheByteOrderMarkAndIsSignedWithIt)
{
    const std::string bom = "\xEF\xBB\xBF";
    // Holds ê, Cyrillic and Chinese characters, which Windows-1252 cannot hold together. Without
    // --utf8 this text would be refused.
    const std::string text = "F\xC3\xAAte\n\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\n"
                             "\xE6\x9D\xB1\xE4\xBA\xAC\nhttps://example.invalid/\n";
    struct Case {
        const char* what;
        std::string input;
        int exitCode;
        std::string published; // when published
        const char* message;
    };
    // Input that is not valid UTF-8 is tried as code-page text, so "F\xEAte" is taken as "Fête"
    // and written as UTF-8. The cut-off text cannot pass that way either: it contains the bytes 9D
    // and 81, which Windows-1252 leaves undefined.
    const Case cases[] = {
        {"UTF-8 without the mark: the mark is added", text, 0, bom + text, "marked by its byte order mark"},
        {"UTF-8 with the mark: kept once", bom + text, 0, bom + text, "4 usable line(s)"},
        {"code-page text: written as UTF-8", "Fete\r\nF\xEAte\r\nlower\r\nhttps://example.invalid/\r\n", 0,
         bom + "Fete\r\nF\xC3\xAAte\r\nlower\r\nhttps://example.invalid/\r\n", "4 usable line(s)"},
        {"a cut-off sequence at the end", text + "\xE6\x9D", 2, "", "neither UTF-8 nor WINDOWS-1252 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("news.txt", c.input);
        ProcessResult result = runPublisher({"news", "--in", (dir.path() / "news.txt").string(), "--out",
                                             (dir.path() / "tree").string(), "--key", firstKey(), "--utf8"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(dir.path() / "tree/patch/news.txt"));
            continue;
        }
        const std::string news = dir.read("tree/patch/news.txt");
        // Each accepted case must begin with exactly one mark: added if the input had none, and
        // not doubled if it had one.
        EXPECT_EQ(news, c.published);
        // The mark must not be counted as a line or as part of the title in a way that breaks the
        // entry; four lines after it are one full entry and give no warning.
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << "four usable lines\n" << result.err;
        // The mark is part of the signed bytes, so a launcher has to check the document before it
        // strips those three bytes.
        EXPECT_TRUE(verifyWithKey(news, dir.read("tree/patch/news.sig"), readFile(firstPem())));
    }
}

// News in one language goes beside news.txt, in UTF-8 with the mark and
// signed like it, in the channel's folder too; its name becomes part of
// every launcher's URL, so only a language's name is taken.
TEST_F(PublishTest, NewsInALanguageIsPublishedBesideTheNews)
{
    const std::string text = "Gro\xC3\x9F\nOben\nUnten\nhttps://example.invalid/\n";
    const struct {
        std::vector<std::string> options;
        // Exit code 1, as for other faults in the command line: a wrong language name is found
        // before the input is read or the tree is made.
        int exitCode;
        std::string document; // under the tree, when published
    } cases[] = {
        {{"--lang", "de"}, 0, "patch/news.de.txt"},
        {{"--lang", "pt_BR"}, 0, "patch/news.pt_BR.txt"},
        {{"--lang", "de", "--channel", "beta"}, 0, "patch/channels/beta/news.de.txt"},
        {{"--lang", "../de"}, 1, ""},
        {{"--lang", "pt-BR"}, 1, ""},
        {{"--lang", "DE"}, 1, ""},
        {{"--lang", "de_"}, 1, ""},
        {{"--lang", ""}, 1, ""},
    };
    for (const auto& c : cases) {
        // options[1] is the language in every case, since each list begins with "--lang". For the
        // last case the trace is therefore empty.
        SCOPED_TRACE(c.options[1]);
        TempDir dir;
        dir.write("news.txt", text);
        std::vector<std::string> words{"news", "--in", (dir.path() / "news.txt").string(), "--out",
                                       (dir.path() / "tree").string(), "--key", firstKey()};
        words.insert(words.end(), c.options.begin(), c.options.end());
        ProcessResult result = runPublisher(words);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // Holds for accepted and refused names alike: news in a language must never create or
        // replace the general news.txt.
        EXPECT_FALSE(fs::exists(dir.path() / "tree/patch/news.txt"));
        if (c.exitCode != 0) {
            EXPECT_NE(result.err.find("is no language name"), std::string::npos) << result.err;
            // Checks the whole tree and not only the document, because a name like "../de" could
            // otherwise have written somewhere beside the expected folder.
            EXPECT_FALSE(fs::exists(dir.path() / "tree"));
            continue;
        }
        const std::string news = dir.read("tree/" + c.document);
        EXPECT_EQ(news, "\xEF\xBB\xBF" + text);
        // Swaps the three letters of the ending, so "patch/news.de.txt" gives "patch/news.de.sig".
        // The language stays in the name, which gives each language its own signature.
        const std::string signature = c.document.substr(0, c.document.size() - 3) + "sig";
        EXPECT_TRUE(verifyWithKey(news, dir.read("tree/" + signature), readFile(firstPem())));
    }
}

// Installed launchers ignore a game_version that is not above their own, so
// going back means publishing the old files under a new number.
TEST_F(PublishTest, RollbackPublishesAnOldReleaseAgainUnderAHigherVersion)
{
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    fs::copy(reference(), tree, fs::copy_options::recursive);
    const fs::path changed = dir.path() / "game";
    fs::copy(game(), changed, fs::copy_options::recursive);
    // Only one file differs in version 8, which stands for a bad release. Going back to 7 has to
    // bring the old map back for launchers that already took 8.
    writeFile(changed / "data/maps/level 1.map", "a broken map");
    ASSERT_EQ(runPublisher({"release", "--game", changed.string(), "--version", "8", "--out", tree.string(), "--key",
                            firstKey()})
                  .exitCode,
              0);
    // Makes 8 the published game_version, the number a rollback has to exceed. No --launcher is
    // given, so the document goes on offering launcher 103, which is checked at the end of the
    // test.
    ASSERT_EQ(runPublisher({"version", "--out", tree.string(), "--game-version", "8", "--key", firstKey()}).exitCode, 0);

    // Always goes back to 7 and signs with the second key, so only the new number changes between
    // the calls. It captures tree by reference and must not outlive the test body.
    auto rollback = [&](const std::string& as, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"rollback", "--out", tree.string(), "--to", "7", "--as", as, "--key", secondKey()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    };
    ProcessResult notAbove = rollback("8");
    // Exit code 1 because the number itself is wrong. Launchers that have reached 8 would not act
    // on another 8, so the command stops before it copies anything.
    EXPECT_EQ(notAbove.exitCode, 1);
    EXPECT_NE(notAbove.err.find("--as 8 is not above the published game_version 8"), std::string::npos) << notAbove.err;

    // Signed again with the second key: a rotated key signs the old list.
    ProcessResult done = rollback("9");
    ASSERT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.err.find("published version 7 as version 9"), std::string::npos) << done.err;
    const std::string list = readFile(tree / "patch/9/checksums.txt");
    // The new list is byte for byte the old one, as it describes the same files; only its
    // signature is new.
    EXPECT_EQ(list, readFile(tree / "patch/7/checksums.txt"));
    EXPECT_TRUE(verifyWithKey(list, readFile(tree / "patch/9/checksums.sig"), readFile(secondPem())));
    // The stored copies are reused, not made again.
    for (const std::string& line : lines(list)) {
        const std::string copy = tabFields(line)[0] + ".gz";
        struct stat old {}, again {};
        ASSERT_EQ(::stat((tree / "patch/7/files" / copy).c_str(), &old), 0) << copy;
        ASSERT_EQ(::stat((tree / "patch/9/files" / copy).c_str(), &again), 0) << copy;
        // Equal inode numbers mean that both names are hard links to one file, so a rollback takes
        // almost no space. It also means that changing the stored bytes in place under one version
        // changes them under the other.
        EXPECT_EQ(old.st_ino, again.st_ino) << copy;
    }
    ASSERT_EQ(runPublisher({"version", "--out", tree.string(), "--game-version", "9", "--key", firstKey()}).exitCode, 0);
    // Both public keys are needed, as the list of version 9 is signed by the second key and the
    // other documents by the first.
    ProcessResult verified = verify(tree, {firstPem(), secondPem()});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // The recipe ends in a document bound to 9's lists that still offers the
    // launcher published with 7.
    std::istringstream document(readFile(tree / "patch/latest.txt"));
    IniReader reader(document);
    const std::wstring nine = platform::fromUtf8((tree / "patch/9").string());
    EXPECT_EQ(reader.root().value("game_version"), "9");
    EXPECT_EQ(reader.root().value("patch_info_checksum"), fileSha256Hex(nine + L"/checksums.txt"));
    EXPECT_EQ(reader.root().value("chunk_list_checksum"), fileSha256Hex(nine + L"/chunks.txt"));
    EXPECT_EQ(reader.root().value("launcher_version"), "103");
    EXPECT_EQ(reader.root().value("launcher_checksum"), fileSha256Hex(platform::fromUtf8(launcherFile().string())));

    ProcessResult exists = rollback("9");
    EXPECT_EQ(exists.exitCode, 1) << exists.err; // not above the published 9 either
    // A damaged store is found before anything is published.
    writeFile(tree / "patch/7/files/empty.dat.gz", "not gzip");
    ProcessResult damaged = rollback("10");
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(damaged.err.find("patch/7/files/empty.dat.gz: differs from the list"), std::string::npos) << damaged.err;
    EXPECT_FALSE(fs::exists(tree / "patch/10"));
    // The directories in which a version is put together have names that start with a dot. None
    // may remain after the failed rollback, or a web server would have half a release in its
    // folder.
    for (const auto& entry : fs::directory_iterator(tree / "patch"))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a staging directory was left behind";
}

// A published path as the launcher puts it into a URL: bytes above 0x7F,
// spaces, '#', '?' and '%' percent-encoded.
std::string urlPath(const std::string& path)
{
    std::string encoded;
    for (char c : path) {
        // Plain char may be signed, in which case \xE9 would be negative and never above 0x7F. The
        // cast also gives snprintf a value from 0 to 255, so the result stays at two hex digits.
        auto byte = static_cast<unsigned char>(c);
        // An unescaped '#' or '?' would end the path part of the URL, and a bare '%' would be read
        // as the start of an escape. The '/' is left alone because it separates directories.
        if (byte > 0x7F || c == ' ' || c == '#' || c == '?' || c == '%') {
            char text[4];
            // Three characters and the terminating NUL fill the four bytes exactly. "data/caf\xE9
            // menu.txt" becomes "data/caf%E9%20menu.txt".
            std::snprintf(text, sizeof text, "%%%02X", byte);
            encoded += text;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// The tree served as it is by a real nginx over TLS: every document and every
// gzip copy arrives at the URL the launcher builds from the list.
TEST_F(PublishTest, StaticHostServesEveryListedCopyAtTheLaunchersUrl)
{
    initTransfers();
    test::NginxServer server(reference());
    TransferOptions options;
    // The test server's certificate comes from the demo authority, which no system store knows;
    // without this entry every TLS connection would be refused.
    options.extraCaBundle = test::TestCertificates::get().demoCaPem();
    const std::string patchUrl = server.baseUrl() + "/patch";

    std::string list;
    std::string signature;
    ASSERT_TRUE(getRemoteTextFile(patchUrl + "/7/checksums.txt", &list, options));
    ASSERT_TRUE(getRemoteTextFile(patchUrl + "/7/checksums.sig", &signature, options));
    // Checked on the downloaded text, so a server that changed line ends or the character set on
    // the way would be noticed before the list is used.
    EXPECT_TRUE(verifyWithKey(list, signature, readFile(firstPem())));

    TempDir downloads;
    for (const std::string& line : lines(list)) {
        std::vector<std::string> fields = tabFields(line);
        std::wstring target = downloads.wide() + L"/copy.gz";
        // The copy is requested by its path in the list plus ".gz", percent-encoded byte by byte.
        // The names with E9 and 80 show whether nginx maps such bytes to the stored names without
        // treating them as UTF-8.
        ASSERT_TRUE(downloadBinaryFile(patchUrl + "/7/files/" + urlPath(fields[0]) + ".gz", target, nullptr, nullptr, options))
            << fields[0];
        // The target name is used again for each file, and comparing with the digest of this line
        // shows that the right copy arrived and not the one before it.
        EXPECT_EQ(fileSha256Hex(target), fields[4]) << fields[0];
    }
}

// Any changed byte of any published file makes verify fail and name that file.
TEST_F(PublishTest, TamperedTreeFailsVerifyNamingTheFile)
{
    struct Case {
        std::string file;    // as stored (code-page bytes)
        std::string display; // as verify names it
    };
    // The stored name and the shown name differ only for the é file: the tree has the byte E9,
    // while verify prints the path in UTF-8. Both forms are needed, one to change the file and one
    // to find it in the output.
    const Case cases[] = {
        {"patch/latest.txt", "patch/latest.txt"},
        {"patch/latest.sig", "patch/latest.sig"},
        {"patch/latest_launcher.exe", "patch/latest_launcher.exe"},
        {"patch/7/checksums.txt", "patch/7/checksums.txt"},
        {"patch/7/checksums.sig", "patch/7/checksums.sig"},
        {"patch/news.txt", "patch/news.txt"},
        {"patch/news.sig", "patch/news.sig"},
        {"patch/7/files/data/caf\xE9 menu.txt.gz", "patch/7/files/data/café menu.txt.gz"},
        {"patch/7/files/empty.dat.gz", "patch/7/files/empty.dat.gz"},
        {"patch/7/files/big/archive.pak.gz", "patch/7/files/big/archive.pak.gz"},
    };
    for (const Case& c : cases) {
        std::size_t size = fs::file_size(reference() / c.file);
        // The first, middle and last byte of each file, so 10 files give 30 runs. For empty.dat.gz
        // with its 20 bytes these are offsets 0, 10 and 19, which lie in the header, the
        // compressed data and the trailer.
        for (std::size_t offset : {std::size_t{0}, size / 2, size - 1}) {
            // A new copy of the tree for each byte, so exactly one byte in the tree is wrong and
            // the file that verify names must be this one.
            TempDir dir;
            fs::copy(reference(), dir.path() / "tree", fs::copy_options::recursive);
            fs::path target = dir.path() / "tree" / c.file;
            std::string bytes = readFile(target);
            // Flipping one bit always gives a different value, which writing a fixed byte would
            // not guarantee.
            bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
            writeFile(target, bytes);

            ProcessResult result = verify(dir.path() / "tree");
            EXPECT_EQ(result.exitCode, 3) << c.display << " byte " << offset;
            EXPECT_NE(result.out.find(c.display), std::string::npos)
                << c.display << " byte " << offset << "\n" << result.out;
        }
    }
}

TEST_F(PublishTest, MissingOrTruncatedFilesFailVerifyNamingTheFile)
{
    struct Case {
        std::string file;
        bool truncate; // else remove
        std::string expected;
    };
    // A missing half of a pair is reported by its own name, whichever of document and signature is
    // gone. A shortened signature is reported on the document it belongs to, and a shortened gzip
    // copy as one that does not unpack.
    const Case cases[] = {
        {"patch/latest.txt", false, "patch/latest.txt: missing"},
        {"patch/latest.sig", false, "patch/latest.sig: missing"},
        {"patch/latest_launcher.exe", false, "patch/latest_launcher.exe: missing"},
        {"patch/7/checksums.txt", false, "patch/7/checksums.txt: missing"},
        {"patch/7/checksums.sig", false, "patch/7/checksums.sig: missing"},
        {"patch/news.sig", false, "patch/news.sig: missing"},
        {"patch/news.txt", false, "patch/news.txt: missing"},
        {"patch/7/files/\x80uro.txt.gz", false, "patch/7/files/€uro.txt.gz: missing"},
        {"patch/7/files/big/archive.pak.gz", true, "patch/7/files/big/archive.pak.gz: does not unpack"},
        {"patch/7/checksums.sig", true, "patch/7/checksums.txt: its signature patch/7/checksums.sig does not verify"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::copy(reference(), dir.path() / "tree", fs::copy_options::recursive);
        fs::path target = dir.path() / "tree" / c.file;
        if (c.truncate)
            fs::resize_file(target, fs::file_size(target) / 2);
        else
            fs::remove(target);
        ProcessResult result = verify(dir.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << c.expected;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.expected << "\n" << result.out;
    }
}

// A tree made without this tool: gzip copies from the gzip program,
// documents signed with `openssl dgst -sha256 -sign`, each under another key.
class HandMadeTreeTest : public PublishTest {
protected:
    struct Entry {
        std::string path; // published bytes
        std::string content;
    };

    // Builds the copies and signs latest.txt and news.txt, but only collects the lines of the file
    // list. Each test signs patch/3/checksums.txt itself, right or wrong, so the rest of the tree
    // can stay the same.
    void SetUp() override
    {
        // One name holds the code-page byte E9 twice, and one file is empty. "Read me\n" is 8
        // bytes long, the size that the wrong-list cases below refer to.
        entries_ = {{"readme.txt", "Read me\n"}, {"data/\xE9t\xE9.bin", mixedBytes(70000, 5)}, {"zero.bin", ""}};
        for (const Entry& entry : entries_) {
            writeFile(dir_.path() / "plain", entry.content);
            // With -n gzip stores neither name nor time, and with -c it writes to standard output,
            // so the copy is taken from gzip.out and can be stored under a name that the program
            // itself never sees.
            ProcessResult gzip = test::runProcess({"gzip", "-n", "-9", "-c", (dir_.path() / "plain").string()});
            ASSERT_EQ(gzip.exitCode, 0) << gzip.err;
            fs::path copy = version() / "files" / (entry.path + ".gz");
            fs::create_directories(copy.parent_path());
            writeFile(copy, gzip.out);
            // The SHA-256 is of the gzip copy, not of the plain file.
            writeFile(dir_.path() / "copy.gz", gzip.out);
            // Builds the line in the order verify expects. The digest is read from the plainly
            // named copy.gz, because fromUtf8 needs valid UTF-8 and a stored path with the byte E9
            // is not.
            listLines_.push_back(entry.path + "\t" + std::to_string(entry.content.size()) + "\t" +
                                 std::to_string(gzip.out.size()) + "\t" +
                                 crc32Text(crc32Update(0, entry.content.data(), entry.content.size())) + "\t" +
                                 fileSha256Hex(platform::fromUtf8((dir_.path() / "copy.gz").string())));
        }
        // Signed with the second key while the news below uses the first, so a tree with documents
        // under different keys has to pass when both are given to verify.
        signWithOpenssl("patch/latest.txt", "game_version=3\nlauncher_version=102\n", secondKey());
        signWithOpenssl("patch/news.txt", "a\nb\nc\nd\n", firstKey());
    }

    fs::path tree() const { return dir_.path() / "tree"; }
    fs::path version() const { return tree() / "patch" / "3"; }

    // Every line ends in a newline, the last one too, as in a list written by the publisher.
    std::string list() const
    {
        std::string text;
        for (const std::string& line : listLines_)
            text += line + "\n";
        return text;
    }

    void signWithOpenssl(const std::string& relative, const std::string& content, const std::string& key)
    {
        fs::path document = tree() / relative;
        fs::create_directories(document.parent_path());
        writeFile(document, content);
        std::string signature = document.string();
        // Replaces the last three characters, so relative must end in an ending of three letters:
        // "latest.txt" gives "latest.sig". Calling this again for the same document overwrites
        // both files, which the loops below depend on.
        signature.replace(signature.size() - 3, 3, "sig");
        ProcessResult openssl =
            test::runProcess({"openssl", "dgst", "-sha256", "-sign", key, "-out", signature, document.string()});
        // A failed ASSERT leaves only this helper; the calling test goes on with the old signature
        // or none, and its own checks then fail as well.
        ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
    }

    TempDir dir_;
    std::vector<Entry> entries_;
    // The lines of the correct list in the order of entries_, without line ends. Tests take single
    // lines from here and change one field.
    std::vector<std::string> listLines_;
};

TEST_F(HandMadeTreeTest, TreeSignedWithOpensslVerifies)
{
    signWithOpenssl("patch/3/checksums.txt", list(), secondKey());
    ProcessResult result = verify(tree(), {firstPem(), secondPem()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The summary on standard error has to count all three listed files, which shows that they
    // were really visited and not skipped with exit code 0.
    EXPECT_NE(result.err.find("3 files"), std::string::npos) << result.err;
}

// Lists that carry a valid signature and are still wrong.
TEST_F(HandMadeTreeTest, SignedButWrongFileListsFailVerify)
{
    // Returns the line with one field replaced, where index runs from 0 for the path to 4 for the
    // SHA-256. The line is taken by value, so listLines_ stays correct. The value is put in as it
    // is: a path that ends in a tab therefore gives a line of six fields.
    auto field = [](std::string line, int index, const std::string& value) {
        std::vector<std::string> fields = tabFields(line);
        fields[static_cast<std::size_t>(index)] = value;
        std::string joined = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i)
            joined += "\t" + fields[i];
        return joined;
    };
    const std::string& first = listLines_[0];
    const std::string copyOfFirst = "patch/3/files/readme.txt.gz: ";
    struct Case {
        const char* label;
        std::string list;
        std::string expected;
    };
    std::string lowerSha = tabFields(first)[4];
    std::string upperSha = lowerSha;
    std::transform(upperSha.begin(), upperSha.end(), upperSha.begin(), ::toupper);
    // Most cases break one rule in a line that is right otherwise. "+8" is the true size in a form
    // that is refused, and 9223372036854775808 is one more than a signed 64-bit number can hold.
    // With a CRLF end the '\r' joins the digest, so the message is about the SHA-256. Paths are
    // judged before their copies, so most of the bad names need no file in the tree.
    const Case cases[] = {
        {"wrong CRC", field(first, 3, "0BADC0DE") + "\n", copyOfFirst + "unpacks to CRC-32"},
        {"lower-case CRC", field(first, 3, "0badc0de") + "\n", "line 1: CRC-32 is not 8 upper-case"},
        {"short CRC", field(first, 3, "ABC") + "\n", "line 1: CRC-32 is not 8 upper-case"},
        {"wrong size", field(first, 1, "9") + "\n", copyOfFirst + "unpacks to 8 bytes, the list says 9"},
        {"wrong gzip size", field(first, 2, "1") + "\n", copyOfFirst + std::to_string(fs::file_size(version() / "files/readme.txt.gz")) + " bytes, the list says 1"},
        {"size 2^63", field(first, 1, "9223372036854775808") + "\n", "line 1: size is not a decimal number"},
        {"signed size", field(first, 1, "+8") + "\n", "line 1: size is not a decimal number"},
        {"upper-case SHA-256", field(first, 4, upperSha) + "\n", "line 1: SHA-256 is not 64 lower-case"},
        {"wrong SHA-256", field(first, 4, std::string(64, 'a')) + "\n", copyOfFirst + "SHA-256 differs"},
        {"four fields", first.substr(0, first.rfind('\t')) + "\n", "line 1: not five tab-separated fields"},
        {"six fields", first + "\textra\n", "line 1: not five tab-separated fields"},
        {"doubled tab", field(first, 0, "readme.txt\t") + "\n", "line 1: not five tab-separated fields"},
        {"CRLF line end", first + "\r\n", "line 1: SHA-256 is not 64 lower-case"},
        {"blank line", first + "\n\n" + listLines_[1] + "\n", "line 2: not five tab-separated fields"},
        {"parent directory", field(first, 0, "../readme.txt") + "\n", "line 1: unsafe path: '.' or '..'"},
        {"current directory", field(first, 0, "./readme.txt") + "\n", "line 1: unsafe path: '.' or '..'"},
        {"absolute path", field(first, 0, "/etc/readme.txt") + "\n", "line 1: unsafe path: absolute"},
        {"empty component", field(first, 0, "data//readme.txt") + "\n", "line 1: unsafe path: empty path component"},
        {"backslash", field(first, 0, "data\\readme.txt") + "\n", "line 1: unsafe path: backslash"},
        {"control character", field(first, 0, "read\x1bme.txt") + "\n", "line 1: unsafe path: control character"},
        {"byte undefined in the code page", field(first, 0, "read\x81me.txt") + "\n", "line 1: unsafe path: bytes not defined"},
        {"duplicate path", first + "\n" + first + "\n", "line 2: duplicate path readme.txt"},
        {"a path and its copy's name", field(first, 0, "readme.txt.gz") + "\n" + first + "\n",
         "readme.txt.gz: named like the download copy of readme.txt"},
        {"a path and its copy's name in other letters", field(first, 0, "README.TXT.GZ") + "\n" + first + "\n",
         "README.TXT.GZ: named like the download copy of readme.txt"},
        // Every launcher refuses it; a Windows one would write a stream of "c".
        {"drive letter", field(first, 0, "c:readme.txt") + "\n", "line 1: unsafe path: Windows cannot hold this name: ':'"},
        {"device name", field(first, 0, "data/aux.txt") + "\n", "line 1: unsafe path: Windows cannot hold this name: a Windows device name"},
        {"trailing dot", field(first, 0, "readme.txt.") + "\n", "line 1: unsafe path: Windows cannot hold this name: ends in a dot"},
        {"two spellings of one file", first + "\n" + field(first, 0, "ReadMe.txt") + "\n",
         "ReadMe.txt: Windows takes 'ReadMe.txt' for 'readme.txt' of readme.txt"},
        {"a file where a directory is", first + "\n" + field(first, 0, "readme.txt/x") + "\n",
         "readme.txt/x: 'readme.txt' is a file in one path and a directory in the other, readme.txt"},
        {"listed copy missing", field(first, 0, "ghost.txt") + "\n", "patch/3/files/ghost.txt.gz: missing"},
        {"empty list", "", "patch/3/checksums.txt: empty"},
    };
    for (const Case& c : cases) {
        // Only the list and its signature change from case to case. As the signature is valid each
        // time, verify cannot stop there and must find the fault in the content.
        signWithOpenssl("patch/3/checksums.txt", c.list, secondKey());
        ProcessResult result = verify(tree(), {firstPem(), secondPem()});
        EXPECT_EQ(result.exitCode, 3) << c.label;
        // Looks for the expected text anywhere in the output, since one wrong line may bring
        // further messages that do not matter here.
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.label << "\n" << result.out;
    }
}

TEST_F(HandMadeTreeTest, SignedButUnusableVersionDocumentsFailVerify)
{
    // The file list is correct and signed, so each failure below comes from the version document
    // alone.
    signWithOpenssl("patch/3/checksums.txt", list(), secondKey());
    struct Case {
        const char* label;
        std::string document;
        std::string expected;
    };
    // The reader drops what follows '#', so the case of a trailing blank leaves "Z " with its
    // blank, and the time is refused. 2031 is no leap year, so 29 February does not exist in it.
    // An empty value differs from a missing key: without expires a document is accepted, while
    // "expires=" is a fault.
    const Case cases[] = {
        {"no game version", "launcher_version=102\n", "patch/latest.txt: game_version is missing"},
        {"game version 0", "game_version=0\n", "patch/latest.txt: game_version is missing or not above 0"},
        {"line without '='", "game_version=3\nlauncher\n", "patch/latest.txt: malformed: no '=' found on line #2"},
        {"repeated key", "game_version=3\ngame_version=3\n", "patch/latest.txt: malformed: duplicated key found on line #2"},
        {"version without its list", "game_version=4\n", "patch/4/checksums.txt: missing"},
        {"launcher without its file", "game_version=3\nlauncher_version=103\n", "patch/latest_launcher.exe: missing"},
        {"an expiry that is no time", "game_version=3\nexpires=tomorrow\n",
         "patch/latest.txt: expires 'tomorrow' is not an RFC 3339 time in UTC like 2027-01-11T00:00:00Z"},
        {"a day that does not exist", "game_version=3\nexpires=2031-02-29T00:00:00Z\n",
         "patch/latest.txt: expires '2031-02-29T00:00:00Z' is not an RFC 3339 time"},
        {"an hour that does not exist", "game_version=3\nexpires=2031-01-01T24:00:00Z\n", "expires '2031-01-01T24:00:00Z'"},
        {"an offset out of range", "game_version=3\nexpires=2031-01-01T00:00:00+24:00\n",
         "expires '2031-01-01T00:00:00+24:00'"},
        {"a trailing blank", "game_version=3\nexpires=2031-01-01T00:00:00Z # renewed daily\n",
         "expires '2031-01-01T00:00:00Z '"},
        {"no offset", "game_version=3\nexpires=2031-01-01T00:00:00\n", "expires '2031-01-01T00:00:00'"},
        {"a date alone", "game_version=3\nexpires=2031-01-01\n", "expires '2031-01-01'"},
        {"an empty expiry", "game_version=3\nexpires=\n", "expires ''"},
        {"a list digest in capitals", "game_version=3\npatch_info_checksum=" + std::string(64, 'A') + "\n",
         "patch/latest.txt: patch_info_checksum '" + std::string(64, 'A') + "' is not 64 lower-case hexadecimal"},
        {"an empty list digest", "game_version=3\npatch_info_checksum=\n", "patch_info_checksum '' is not 64"},
        {"the digest of another list", "game_version=3\npatch_info_checksum=" + std::string(64, 'a') + "\n",
         "patch/3/checksums.txt: SHA-256 "},
        {"a chunk list named that is not there", "game_version=3\nchunk_list_checksum=" + std::string(64, 'a') + "\n",
         "patch/3/chunks.txt: missing, although patch/latest.txt names its chunk_list_checksum"},
    };
    for (const Case& c : cases) {
        // Replaces the document that SetUp signed with the second key by one signed with the
        // first. Both are given to verify, so the signature is never the reason for a failure.
        signWithOpenssl("patch/latest.txt", c.document, firstKey());
        ProcessResult result = verify(tree(), {firstPem(), secondPem()});
        EXPECT_EQ(result.exitCode, 3) << c.label;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.label << "\n" << result.out;
    }
}

std::string utcText(std::time_t time)
{
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    // The text takes 20 characters and a NUL, as in 1970-01-01T00:00:00Z for time 0, so 32 bytes
    // leave room. gmtime_r fills the local structure and uses no shared buffer.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A document another tool wrote, blanks around '=' and digests from
// sha256sum, with an expiry: sound whatever the expiry, a warning when it
// has passed or is near.
TEST_F(HandMadeTreeTest, ListsBoundAndDatedByAnotherToolVerifyWithAWarningOfANearExpiry)
{
    signWithOpenssl("patch/3/checksums.txt", list(), secondKey());
    ProcessResult sha256sum = test::runProcess({"sha256sum", (version() / "checksums.txt").string()});
    ASSERT_EQ(sha256sum.exitCode, 0) << sha256sum.err;
    // sha256sum prints 64 hex digits, then blanks and the file name; only the digits belong in the
    // document.
    const std::string digest = sha256sum.out.substr(0, 64);
    // Read once, so the expiry in a document and the expiry in the expected warning come from the
    // same second.
    const std::time_t now = std::time(nullptr);
    struct Case {
        std::string expires;
        std::string warning; // empty: none
    };
    // Three days ahead is far enough for no warning, and two hours ahead is not. As some time
    // passes before verify reads the clock, two hours have usually become 1 h 59 min. The
    // lower-case and fractional form is accepted silently, while an offset of +01:00 is accepted
    // with a remark.
    const Case cases[] = {
        {"2100-01-01T00:00:00Z", ""},
        {"2100-01-01t00:00:00.250z", ""},
        {"2100-01-01T01:00:00+01:00", "patch/latest.txt: expires '2100-01-01T01:00:00+01:00' is not in UTC; launchers "
                                      "read it, but the document's times are written with Z"},
        {utcText(now + 3 * 86400), ""},
        {utcText(now + 2 * 3600), "patch/latest.txt: expires at " + utcText(now + 2 * 3600) + ", in 1 h 59 min; run "
                                  "'orvendal-publish refresh' before then"},
        {"2020-01-01T00:00:00Z", "patch/latest.txt: expired at 2020-01-01T00:00:00Z, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expires);
        signWithOpenssl("patch/latest.txt",
                        "game_version = 3\r\npatch_info_checksum = " + digest + "\r\nexpires = " + c.expires + "\r\n",
                        firstKey());
        ProcessResult result = verify(tree(), {firstPem(), secondPem()});
        EXPECT_EQ(result.exitCode, 0) << result.out;
        // A document that has expired is still well signed and well formed, so verify reports it
        // only on standard error and the exit code stays 0.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find("patch_info_checksum"), std::string::npos) << result.err;
        if (c.warning.empty()) {
            // The search stops at "expire", so it matches both "expires at" and "expired at" and
            // proves that neither message appeared.
            EXPECT_EQ(result.err.find("patch/latest.txt: expire"), std::string::npos) << result.err;
            continue;
        }
        // The clock may tick between the document and the check.
        std::string warning = c.warning;
        // If verify reads the same second as the test did, the full two hours are left and the
        // message says "2 h 0 min". The expected text is changed only when the usual one is
        // absent; 10 is the length of "1 h 59 min".
        if (std::size_t at = warning.find("1 h 59 min"); at != std::string::npos && result.err.find(warning) == std::string::npos)
            warning.replace(at, 10, "2 h 0 min");
        EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
        if (c.expires.starts_with("2020")) {
            EXPECT_NE(result.err.find("ago: launchers refuse it and end as when no server can be reached; run "
                                      "'orvendal-publish refresh'"),
                      std::string::npos)
                << result.err;
        }
    }
    // An older publisher's document, bound to nothing, is sound with a warning.
    signWithOpenssl("patch/latest.txt", "game_version=3\n", firstKey());
    ProcessResult unbound = verify(tree(), {firstPem(), secondPem()});
    EXPECT_EQ(unbound.exitCode, 0) << unbound.out;
    EXPECT_NE(unbound.err.find("patch/latest.txt: names no patch_info_checksum, so a mirror can serve another "
                               "version's signed file list under this version"),
              std::string::npos)
        << unbound.err;
}

// A launcher that downloads a launcher for another system cannot start it.
TEST_F(HandMadeTreeTest, PublishedLauncherMustBeAnExecutableForTheTreesSystem)
{
    signWithOpenssl("patch/3/checksums.txt", list(), secondKey());
    struct Case {
        const char* label;
        platform::ExecutableKind kind;
        std::vector<std::string> system;
        std::string problem; // empty: sound
    };
    // Without --system either kind of executable may be published, and with it the kind must
    // match. A file that is no executable at all is refused even without the option.
    const Case cases[] = {
        {"Linux", platform::ExecutableKind::LinuxX86_64, {}, ""},
        {"Linux for Linux", platform::ExecutableKind::LinuxX86_64, {"--system", "linux"}, ""},
        {"Windows for Windows", platform::ExecutableKind::WindowsAmd64, {"--system", "windows"}, ""},
        {"Linux for Windows", platform::ExecutableKind::LinuxX86_64, {"--system", "windows"},
         "patch/latest_launcher.exe: a linux launcher, but --system says windows"},
        {"Windows for Linux", platform::ExecutableKind::WindowsAmd64, {"--system", "linux"},
         "patch/latest_launcher.exe: a windows launcher, but --system says linux"},
        {"a script", platform::ExecutableKind::Unknown, {},
         "patch/latest_launcher.exe: not an executable for Linux x86-64 (ELF) or Windows x64 (PE): launchers cannot "
         "start it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The launcher changes with each case, so its digest and size are computed anew and
        // written into a freshly signed document. Checksum and size are then right, and only the
        // kind of file is left to complain about.
        const std::string launcher = launcherBytes(30000, 103, 7, c.kind);
        writeFile(tree() / "patch/latest_launcher.exe", launcher);
        const std::string digest = fileSha256Hex(platform::fromUtf8((tree() / "patch/latest_launcher.exe").string()));
        // This build's launcher version: published only by its digest.
        signWithOpenssl("patch/latest.txt",
                        "game_version=3\nlauncher_version=102\nlauncher_checksum=" + digest + "\nlauncher_size=" +
                            std::to_string(launcher.size()) + "\n",
                        firstKey());
        std::vector<std::string> extra = c.system;
        ProcessResult result = verify(tree(), {firstPem(), secondPem()}, extra);
        EXPECT_EQ(result.exitCode, c.problem.empty() ? 0 : 3) << result.out;
        // The whole output is compared, so the wrong system has to be the only problem reported,
        // and a sound tree must print nothing.
        EXPECT_EQ(result.out, c.problem.empty() ? "" : c.problem + "\n");
    }
}

TEST_F(PublishTest, LauncherChecksumAndSizeOverridesArePublishedAndCaught)
{
    struct Case {
        std::vector<std::string> overrides;
        std::string expected;
    };
    // version publishes these values as they are given, and verify has to catch them. An empty
    // checksum is included because the launcher's version 103 is above the built-in 102 and so its
    // digest is needed.
    const Case cases[] = {
        {{"--launcher-checksum", std::string(64, '0')}, "patch/latest_launcher.exe: SHA-256"},
        {{"--launcher-checksum", ""}, "patch/latest_launcher.exe: SHA-256"},
        {{"--launcher-size", "5"}, "patch/latest_launcher.exe: 200000 bytes, launcher_size says 5"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::copy(reference(), dir.path() / "tree", fs::copy_options::recursive);
        std::vector<std::string> args{"version", "--out", (dir.path() / "tree").string(), "--game-version", "7",
                                      "--key", firstKey(), "--launcher", launcherFile().string(),
                                      "--launcher-version", "103"};
        args.insert(args.end(), c.overrides.begin(), c.overrides.end());
        ProcessResult published = runPublisher(args);
        // ASSERT, since the point of the test is a tree that was published without complaint and
        // is wrong all the same.
        ASSERT_EQ(published.exitCode, 0) << published.err;
        ProcessResult result = verify(dir.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << c.expected;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.expected << "\n" << result.out;
    }
}

// Names the launcher would reject or misplace are refused before anything is
// written, all of them in one message.
TEST_F(PublishTest, UnsafeAndUnrepresentableNamesAreRefused)
{
    // Each case is a function that adds one bad entry to the game directory, because links and
    // pipes cannot be described by a name and a content.
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> make;
        std::string expected; // in the message, after the UTF-8 name
    };
    auto file = [](std::string name) {
        // Captures the name by value, as the returned function runs long after the call that
        // received the parameter has ended.
        return [name](const fs::path& dir) {
            fs::create_directories((dir / name).parent_path());
            writeFile(dir / name, "x");
        };
    };
    // Control characters appear as \x07 or \x0A in the message, so a file name cannot break its
    // line or control the terminal. The pipe has no writer, and opening it for reading would
    // block, so the type must be checked first. Endings kept for the launcher are compared without
    // regard to case, as "Orvendal-Resume" shows.
    const Case cases[] = {
        {"not in Windows-1252", file("日本.txt"), "日本.txt: the name cannot be written in WINDOWS-1252"},
        {"deep and not in Windows-1252", file("maps/日本/a.txt"), "maps/日本/a.txt: the name cannot be written"},
        {"bell", file("bell\x07.txt"), "bell\\x07.txt: control character"},
        {"line feed", file("two\nlines"), "two\\x0Alines: control character"},
        {"delete", file("del\x7f"), "del\\x7F: control character"},
        {"backslash", file("back\\slash.txt"), "back\\slash.txt: backslash in the name"},
        {"invalid UTF-8", file("\xff\xfe.bin"), ".bin: the name is not valid UTF-8"},
        {"symlink out", [](const fs::path& dir) { fs::create_symlink("/etc/hostname", dir / "link.txt"); },
         "link.txt: symbolic link"},
        {"symlink to a directory", [](const fs::path& dir) { fs::create_directory_symlink(dir / "data", dir / "linked"); },
         "linked: symbolic link"},
        {"FIFO", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0); }, "pipe: not a regular file"},
        // The launcher downloads the copy of ok.txt into ok.txt.gz, then deletes it.
        {"a file and its copy's name", file("data/ok.txt.gz"),
         "data/ok.txt.gz: named like the download copy of data/ok.txt"},
        // The launcher stages and records under these endings beside installed files.
        {"a staging file's name", file("data/ok.txt.orvendal-new"),
         "data/ok.txt.orvendal-new: names ending in .orvendal-new are the launcher's own"},
        {"a set-aside staging file's name", file("big.pak.orvendal-partial"),
         "big.pak.orvendal-partial: names ending in .orvendal-partial are the launcher's own"},
        {"a resume record's name", file("a.gz.Orvendal-Resume"),
         "a.gz.Orvendal-Resume: names ending in .orvendal-resume are the launcher's own"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::path gameDirectory = dir.path() / "game";
        // Must come before make: one link points at the data directory, and data/ok.txt is the
        // file whose download copy collides with data/ok.txt.gz. It is also valid itself, so the
        // count in the message stays at one name.
        dir.write("game/data/ok.txt", "fine");
        c.make(gameDirectory);
        ProcessResult result = release(gameDirectory, dir.path() / "tree");
        EXPECT_EQ(result.exitCode, 2) << c.label;
        EXPECT_NE(result.err.find("refusing to publish 1 name(s)"), std::string::npos) << c.label << "\n" << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.label << "\n" << result.err;
        // Even the valid ok.txt must not have been written, so all names are checked before the
        // first copy is made.
        EXPECT_FALSE(fs::exists(dir.path() / "tree" / "patch")) << c.label;
    }
}

// What a Windows launcher would refuse, or could not keep apart, is refused
// before anything is written, every such name on a line of its own: a tree
// the publisher accepts installs alike on both systems.
TEST_F(PublishTest, NamesAWindowsLauncherCannotHoldApartAreRefused)
{
    struct Case {
        std::vector<std::string> names; // beside data/ok.txt
        // One text for each refused name, so its size is also the number the summary must state.
        // In the case of "Data" and "data" the test's own data/ok.txt is refused too, which makes
        // two.
        std::vector<std::string> expected;
    };
    // Of two spellings the one that sorts first is kept and the other is refused: "README" before
    // "readme", because capitals have the smaller byte values. The names in one case must be able
    // to exist side by side, so the temporary directory has to be on a file system that tells
    // upper and lower case apart.
    const Case cases[] = {
        {{"aux.txt", "maps/Con.ini", "COM1", "lpt9.log.gz", "nul .txt", "CONOUT$"},
         {"aux.txt: Windows cannot hold this name: a Windows device name",
          "maps/Con.ini: Windows cannot hold this name: a Windows device name",
          "COM1: Windows cannot hold this name: a Windows device name",
          "lpt9.log.gz: Windows cannot hold this name: a Windows device name",
          "nul .txt: Windows cannot hold this name: a Windows device name",
          "CONOUT$: Windows cannot hold this name: a Windows device name"}},
        {{"readme.", "sp ", "dir./a.txt"},
         {"readme.: Windows cannot hold this name: ends in a dot or blank",
          "sp : Windows cannot hold this name: ends in a dot or blank",
          "dir./a.txt: Windows cannot hold this name: ends in a dot or blank"}},
        {{"c:notes.txt", "a.txt::$DATA", "what?.txt", "a<b", "say\"hi\"", "star*", "pipe|"},
         {"c:notes.txt: Windows cannot hold this name: ':' in the name",
          "a.txt::$DATA: Windows cannot hold this name: ':' in the name",
          "what?.txt: Windows cannot hold this name: a character Windows forbids",
          "a<b: Windows cannot hold this name: a character Windows forbids",
          "say\"hi\": Windows cannot hold this name: a character Windows forbids",
          "star*: Windows cannot hold this name: a character Windows forbids",
          "pipe|: Windows cannot hold this name: a character Windows forbids"}},
        {{"Data/x.txt", "data/x.txt"},
         {"data/x.txt: Windows takes 'data' for 'Data' of Data/x.txt (letter case and trailing dots and blanks do "
          "not count there)",
          "data/ok.txt: Windows takes 'data' for 'Data' of Data/x.txt"}},
        {{"\xC3\x89.txt", "\xC3\xA9.txt", "readme", "README"},
         {"\xC3\xA9.txt: Windows takes '\xC3\xA9.txt' for '\xC3\x89.txt' of \xC3\x89.txt",
          "readme: Windows takes 'readme' for 'README' of README"}},
        // The copy of P goes to P.gz, which on Windows is p.gz.
        {{"p.gz", "P"}, {"p.gz: named like the download copy of P"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path game = dir.path() / "game";
        dir.write("game/data/ok.txt", "fine");
        for (const std::string& name : c.names)
            dir.write("game/" + name, name);
        ProcessResult result = release(game, dir.path() / "tree");
        const std::string label = c.names.front();
        EXPECT_EQ(result.exitCode, 2) << label << "\n" << result.err;
        // The exact count shows that no further name was refused, which the search for the
        // expected texts could not reveal.
        EXPECT_NE(result.err.find("refusing to publish " + std::to_string(c.expected.size()) + " name(s)"),
                  std::string::npos)
            << label << "\n" << result.err;
        // Each text begins with the file name, so joining it to the game directory gives the full
        // path followed by the reason, just as the message prints it.
        for (const std::string& expected : c.expected)
            EXPECT_NE(result.err.find((game / expected).string()), std::string::npos) << expected << "\n" << result.err;
        EXPECT_FALSE(fs::exists(dir.path() / "tree" / "patch")) << label;
    }
}

TEST_F(PublishTest, CodePageOverrideDecidesWhatCanBePublished)
{
    TempDir dir;
    dir.write("game/日本.txt", "nihon");
    ProcessResult result = release(dir.path() / "game", dir.path() / "tree", {"--code-page", "CP932"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The first 10 bytes are four for the two characters in CP932, four for ".txt", the tab and
    // the 5, which is the size of "nihon".
    EXPECT_EQ(dir.read("tree/patch/7/checksums.txt").substr(0, 10), "\x93\xfa\x96\x7b.txt\t5");
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "tree/patch/7/files/\x93\xfa\x96\x7b.txt.gz"));
    ProcessResult checked = verify(dir.path() / "tree", {firstPem()}, {"--code-page", "CP932"});
    // Looks only for complaints about the file list. The tree has no latest.txt, as only release
    // was run, so the exit code says nothing about the code page and is not compared.
    EXPECT_EQ(checked.out.find("checksums.txt"), std::string::npos) << checked.out;
}

TEST_F(PublishTest, ExistingVersionIsKeptUnlessForcedAndThenReplacedWhole)
{
    TempDir dir;
    dir.write("game/a.txt", "first");
    dir.write("game/old.txt", "gone later");
    ASSERT_EQ(release(dir.path() / "game", dir.path() / "tree").exitCode, 0);
    std::string firstList = dir.read("tree/patch/7/checksums.txt");

    fs::remove(dir.path() / "game/old.txt");
    dir.write("game/a.txt", "second");
    ProcessResult refused = release(dir.path() / "game", dir.path() / "tree");
    // Exit code 4 stands for output that cannot be written, here because the version is already
    // there; the input itself is in order.
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_NE(refused.err.find("exists already"), std::string::npos) << refused.err;
    EXPECT_EQ(dir.read("tree/patch/7/checksums.txt"), firstList);

    ProcessResult forced = release(dir.path() / "game", dir.path() / "tree", {"--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    // One line is left although the old release had two, so the version is replaced as a whole and
    // not merged with what was there.
    EXPECT_EQ(lines(dir.read("tree/patch/7/checksums.txt")).size(), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / "tree/patch/7/files/old.txt.gz"));
    std::vector<std::string> patchEntries;
    for (const auto& entry : fs::directory_iterator(dir.path() / "tree/patch"))
        patchEntries.push_back(entry.path().filename().string());
    // The directory iterator gives no fixed order, so the names are sorted before the exact
    // comparison.
    std::sort(patchEntries.begin(), patchEntries.end());
    EXPECT_EQ(patchEntries, (std::vector<std::string>{"7", "signatures"})) << "no assembly directory left behind";
}

TEST_F(PublishTest, FullDiskLeavesNoVersionBehind)
{
    TempDir dir;
    dir.write("game/small.txt", "small");
    // 3 MiB in which more than half of the bytes are pseudo-random, so the compressed data stays
    // above the limit of 1 MiB set below and writing is certain to fail on the way.
    dir.write("game/large.bin", mixedBytes(3u << 20, 7));
    ProcessResult result = runPublisher({"release", "--game", (dir.path() / "game").string(), "--version", "7", "--out",
                                         (dir.path() / "tree").string(), "--key", firstKey()},
                                        {.fileSizeLimit = 1u << 20});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    // Shows that the run had begun to write before it failed. It also protects the directory
    // iterator below, which throws if the directory does not exist.
    ASSERT_TRUE(fs::is_directory(dir.path() / "tree/patch"));
    // Chunks stored before the failure may stay in the shared store: no list
    // names them, and the next release uses them.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path() / "tree/patch"))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"chunks"})
        << "neither the version nor its assembly directory stays";
}

// Root reads everything; an ordinary user shows what an unreadable game
// file or directory does.
TEST_F(PublishTest, UnreadableGameFilesAreReportedByName)
{
    struct Case {
        const char* label;
        const char* locked; // relative to the game directory, mode 000
        std::string expected;
    };
    // A trial run as that user, since the build directory may lie under a home directory closed to
    // others. Without it such a machine would report a failure that has nothing to do with the
    // publisher.
    if (runPublisher({"--help"}, {.fileSizeLimit = std::nullopt, .asNobody = true}).exitCode != 0)
        GTEST_SKIP() << "user nobody cannot run " << test::publisherPath() << " (build directory not reachable)";
    const Case cases[] = {
        {"file", "data/secret.dat", "data/secret.dat: cannot open: Permission denied"},
        {"directory", "locked", "locked: cannot read the directory"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The directory belongs to the user who runs the tests, so it has to be opened for nobody;
        // the same goes for the output tree below.
        fs::permissions(dir.path(), fs::perms::all);
        dir.write("game/data/secret.dat", "secret");
        dir.write("game/locked/inside.dat", "inside");
        dir.write("game/open.txt", "open");
        fs::create_directory(dir.path() / "tree");
        fs::permissions(dir.path() / "tree", fs::perms::all);
        // The demo key may not be readable for the other user, so a copy with read permission for
        // others is used. Otherwise the command could fail on the key, also with exit code 2,
        // before it reached the game.
        fs::copy_file(firstKey(), dir.path() / "signing.key");
        fs::permissions(dir.path() / "signing.key", fs::perms::owner_read | fs::perms::others_read);
        // Comes last, after every file is written, because a locked directory could no longer be
        // filled by an ordinary user.
        fs::permissions(dir.path() / "game" / c.locked, fs::perms::none);

        ProcessResult result = runPublisher({"release", "--game", (dir.path() / "game").string(), "--version", "7",
                                             "--out", (dir.path() / "tree").string(), "--key",
                                             (dir.path() / "signing.key").string()},
                                            {.fileSizeLimit = std::nullopt, .asNobody = true});
        EXPECT_EQ(result.exitCode, 2) << c.label << "\n" << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.label << "\n" << result.err;
        EXPECT_FALSE(fs::exists(dir.path() / "tree/patch/7")) << c.label;
        // Gives the owner access again, so that the contents of the locked directory can be
        // removed with the temporary directory.
        fs::permissions(dir.path() / "game" / c.locked, fs::perms::owner_all);
    }
}

TEST_F(PublishTest, KeygenWritesAPairThatOpensslAccepts)
{
    TempDir dir;
    const std::string privateKey = (dir.path() / "new.key").string();
    const std::string publicKey = (dir.path() / "new.pem").string();
    ProcessResult made = runPublisher({"keygen", "--private", privateKey, "--public", publicKey});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    std::string pem = readFile(publicKey);
    // The size follows from the layout checked below: 27 bytes for the first line, six lines of
    // 65, one of 9 and 25 for the last line make 451, line ends included. The 392 base64
    // characters hold 294 bytes of key.
    ASSERT_EQ(pem.size(), 451u);
    std::vector<std::string> pemLines = lines(pem);
    ASSERT_EQ(pemLines.size(), 9u);
    EXPECT_EQ(pemLines.front(), "-----BEGIN PUBLIC KEY-----");
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(pemLines[i].size(), 64u);
    EXPECT_EQ(pemLines[7].size(), 8u);
    EXPECT_EQ(pemLines.back(), "-----END PUBLIC KEY-----");

    struct stat info {};
    ASSERT_EQ(::stat(privateKey.c_str(), &info), 0);
    // The mask removes the bits for the file type and leaves the permissions, which must let only
    // the owner read and write the private key.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string privatePem = readFile(privateKey);
    // Split so that scans of the repository for committed keys skip this check.
    EXPECT_EQ(privatePem.rfind("-----BEGIN " "PRIVATE KEY-----\n", 0), 0u) << "PKCS#8";
    ProcessResult derived = test::runProcess({"openssl", "pkey", "-in", privateKey, "-pubout"});
    // openssl computes the public half from the private file, so equal text proves that the two
    // files belong together and have the usual PEM form.
    EXPECT_EQ(derived.out, pem);

    // A signature made by the tool, checked by openssl.
    dir.write("news.txt", "1\n2\n3\nhttps://example.invalid/\n");
    // --trust is needed because the new key is not among those the build knows, and news would
    // refuse to sign with it.
    ASSERT_EQ(runPublisher({"news", "--in", (dir.path() / "news.txt").string(), "--out", (dir.path() / "tree").string(),
                            "--key", privateKey, "--trust", publicKey})
                  .exitCode,
              0);
    ProcessResult checked = test::runProcess({"openssl", "dgst", "-sha256", "-verify", publicKey, "-signature",
                                              (dir.path() / "tree/patch/news.sig").string(),
                                              (dir.path() / "tree/patch/news.txt").string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "Verified OK\n");

    // Existing keys stay unless --force.
    ProcessResult again = runPublisher({"keygen", "--private", privateKey, "--public", (dir.path() / "other.pem").string()});
    // The private key exists while the public name is new. That other.pem is not written shows
    // that both targets are checked before either is made, so no public key is left without its
    // partner.
    EXPECT_EQ(again.exitCode, 4);
    EXPECT_NE(again.err.find("new.key: exists already"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(privateKey), privatePem);
    EXPECT_FALSE(fs::exists(dir.path() / "other.pem"));
    ProcessResult forced = runPublisher({"keygen", "--private", privateKey, "--public", publicKey, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // --force makes a new pair instead of writing the old key again, so everything signed before
    // needs the old public key. The permissions are checked once more, since an overwritten file
    // could have kept or widened its mode.
    EXPECT_NE(readFile(privateKey), privatePem);
    ASSERT_EQ(::stat(privateKey.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A document signed with a key no launcher trusts locks every player out
// ("Could not connect to update server!"): no command signs with one.
TEST_F(PublishTest, NothingIsSignedWithAKeyTheDeploymentDoesNotTrust)
{
    TempDir dir;
    const std::string thirdKey = (dir.path() / "third.key").string();
    const std::string thirdPem = (dir.path() / "third.pem").string();
    ASSERT_EQ(runPublisher({"keygen", "--private", thirdKey, "--public", thirdPem}).exitCode, 0);
    dir.write("news.txt", "Title\nUpper\nLower\nhttps://example.invalid/\n");
    // A release signed with the first key, from which the version command can start in the cases
    // where the trusted keys include the first.
    const fs::path released = dir.path() / "released";
    fs::create_directories(released / "patch");
    fs::copy(reference() / "patch" / "7", released / "patch" / "7", fs::copy_options::recursive);

    struct Case {
        const char* label;
        std::string key;
        std::vector<std::string> trust; // --trust files
        // What is expected of all three commands alike; whether a key may sign depends on the
        // trust list and not on what is signed.
        bool signs;
    };
    const Case cases[] = {
        {"the build's first key, trusted by default", firstKey(), {}, true},
        {"the build's second key, trusted by default", secondKey(), {}, true},
        {"a key the build does not know", thirdKey, {}, false},
        {"the second key where only the first is trusted", secondKey(), {firstPem()}, false},
        {"the second key, trusted as the second of two", secondKey(), {firstPem(), secondPem()}, true},
        {"another deployment's key, trusted", thirdKey, {thirdPem}, true},
    };
    for (const Case& c : cases) {
        // Six cases with three commands give 18 runs, each on a tree of its own, so the files
        // found afterwards come from this run or from the preparation just below.
        for (const char* command : {"release", "version", "news"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + command);
            const fs::path tree = dir.path() / "tree";
            fs::remove_all(tree);
            // version needs a released version whose list the trusted keys verify.
            if (std::string(command) == "version" && c.key == thirdKey)
                ASSERT_EQ(runPublisher({"release", "--game", game().string(), "--version", "7", "--out",
                                        tree.string(), "--key", thirdKey, "--trust", thirdPem})
                              .exitCode,
                          0);
            else if (std::string(command) == "version")
                fs::copy(released, tree, fs::copy_options::recursive);
            std::vector<std::string> args{command, "--out", tree.string(), "--key", c.key};
            if (std::string(command) == "release")
                args.insert(args.end(), {"--game", game().string(), "--version", "7", "--force"});
            else if (std::string(command) == "version")
                args.insert(args.end(), {"--game-version", "7"});
            else
                args.insert(args.end(), {"--in", (dir.path() / "news.txt").string()});
            for (const std::string& trusted : c.trust)
                args.insert(args.end(), {"--trust", trusted});
            ProcessResult result = runPublisher(args);
            if (c.signs) {
                EXPECT_EQ(result.exitCode, 0) << result.err;
                continue;
            }
            EXPECT_EQ(result.exitCode, 2) << result.err;
            // The message must name the key file as it was given and say what would follow, so the
            // user can tell a wrong key from a damaged one.
            EXPECT_NE(result.err.find(c.key + ": none of the trusted public keys ("), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("launchers would refuse what it signs"), std::string::npos) << result.err;
            EXPECT_FALSE(fs::exists(tree / "patch" / "latest.txt"));
            EXPECT_FALSE(fs::exists(tree / "patch" / "news.txt"));
            // For version the release was put there by the test and must remain. For release and
            // news patch/7 must be absent, so a refused release has not even left unsigned files.
            EXPECT_EQ(fs::exists(tree / "patch" / "7"), std::string(command) == "version");
        }
    }
}

// The private key encrypted at rest, its passphrase handed over by a script
// or a secrets store, never typed and never on the command line.
TEST_F(PublishTest, EncryptedKeysOpenWithAPassphraseFromTheEnvironmentOrADescriptor)
{
    TempDir dir;
    const std::string key = (dir.path() / "locked.key").string();
    const std::string pem = (dir.path() / "locked.pem").string();
    // The file ends in a newline, as a text file written by a script would. The key was made with
    // the passphrase without it, so the descriptor case succeeds only if that newline is not
    // counted.
    const fs::path passphraseFile = dir.write("passphrase", "correct horse\n");
    ::setenv("ORVENDAL_TEST_PASSPHRASE", "correct horse", 1);
    ::setenv("ORVENDAL_TEST_WRONG_PASSPHRASE", "wrong horse", 1);
    ProcessResult made = runPublisher({"keygen", "--private", key, "--public", pem, "--passphrase-env",
                                       "ORVENDAL_TEST_PASSPHRASE"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(readFile(key).rfind("-----BEGIN " "ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
    // openssl opens it with the same passphrase, and finds the public half written beside it.
    ProcessResult opened = test::runProcess({"openssl", "pkey", "-in", key, "-passin", "env:ORVENDAL_TEST_PASSPHRASE",
                                             "-pubout"});
    EXPECT_EQ(opened.out, readFile(pem)) << opened.err;

    dir.write("news.txt", "Title\nUpper\nLower\nhttps://example.invalid/\n");
    const std::string publisher = test::publisherPath().string();
    // Joined into one string for the shell, without quotes, so it depends on the paths of the
    // build and temporary directories having no blanks or shell characters.
    const std::string news = "news --in " + (dir.path() / "news.txt").string() + " --out " +
                             (dir.path() / "tree").string() + " --key " + key + " --trust " + pem;
    struct Case {
        const char* label;
        std::vector<std::string> command;
        int exitCode;
        std::string says;
    };
    // All commands go through sh because the descriptor case needs its redirection 3<. A fault in
    // the options, such as an unset variable or two sources at once, gives 1, while a key that
    // cannot be opened gives 2.
    const Case cases[] = {
        {"no passphrase", {"sh", "-c", publisher + " " + news}, 2,
         "locked.key: the key is encrypted; give its passphrase with --passphrase-env VARIABLE or --passphrase-fd N"},
        {"the wrong one", {"sh", "-c", publisher + " " + news + " --passphrase-env ORVENDAL_TEST_WRONG_PASSPHRASE"}, 2,
         "locked.key: cannot decrypt the key (wrong passphrase?)"},
        {"an unset variable", {"sh", "-c", publisher + " " + news + " --passphrase-env ORVENDAL_TEST_NO_SUCH_VARIABLE"},
         1, "the variable ORVENDAL_TEST_NO_SUCH_VARIABLE is unset or empty"},
        {"from both", {"sh", "-c", publisher + " " + news + " --passphrase-env ORVENDAL_TEST_PASSPHRASE --passphrase-fd 0"},
         1, "not both"},
        {"from the environment", {"sh", "-c", publisher + " " + news + " --passphrase-env ORVENDAL_TEST_PASSPHRASE"}, 0, ""},
        {"from a descriptor", {"sh", "-c", publisher + " " + news + " --passphrase-fd 3 3<" + passphraseFile.string()}, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dir.path() / "tree");
        ProcessResult result = test::runProcess(c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // The signature has to exist exactly when the command succeeded, so a failure to open the
        // key must not leave one behind.
        EXPECT_EQ(fs::exists(dir.path() / "tree/patch/news.sig"), c.exitCode == 0);
        // Whatever happened, the passphrase is never shown.
        EXPECT_EQ(result.err.find("correct horse"), std::string::npos) << result.err;
    }
    ::unsetenv("ORVENDAL_TEST_PASSPHRASE");
    ::unsetenv("ORVENDAL_TEST_WRONG_PASSPHRASE");
}

TEST_F(PublishTest, BadCommandLinesAndInputsGiveTheirExitCodes)
{
    TempDir dir;
    const std::string g = game().string();
    // The same path for all cases, and none of them may create it. That is why a single check
    // after the loop is enough.
    const std::string out = (dir.path() / "tree").string();
    const std::string key = firstKey();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string expected;
    };
    // Exit code 1 is for what the command line alone shows to be wrong, and 2 is for files that
    // are missing or unsuitable. 2147483648 is one above the largest signed 32-bit number. A line
    // feed in the launcher checksum would add a line of its own to latest.txt, here a second
    // game_version, and '#' would start a comment, so both are refused.
    const Case cases[] = {
        {{}, 1, "usage: orvendal-publish COMMAND"},
        {{"frobnicate"}, 1, "unknown command 'frobnicate'"},
        {{"release", "--game", g, "--out", out, "--key", key}, 1, "'--version' is required"},
        {{"release", "--game", g, "--version", "0", "--out", out, "--key", key}, 1, "'0' is not a whole number from 1"},
        {{"release", "--game", g, "--version", "-3", "--out", out, "--key", key}, 1, "'-3' is not a whole number"},
        {{"release", "--game", g, "--version", "2147483648", "--out", out, "--key", key}, 1, "not a whole number"},
        {{"release", "--game", g, "--version", "7x", "--out", out, "--key", key}, 1, "not a whole number"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", key, "--level", "10"}, 1, "'--level'"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", key, "--code-page", "NO-SUCH-PAGE"}, 1, "unknown code page"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", key, "--force=yes"}, 1, "takes no value"},
        {{"release", "--game", g, "--game", g, "--version", "7", "--out", out, "--key", key}, 1, "given twice"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key"}, 1, "needs a value"},
        {{"release", "stray", "--game", g}, 1, "unexpected argument 'stray'"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", key, "--colour", "red"}, 1, "unknown option '--colour'"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--launcher-version", "103"}, 1, "give it with --launcher"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--launcher", g + "/empty.dat"}, 2, "empty.dat: not an executable for Linux x86-64 (ELF) or Windows x64 (PE), so it is no launcher"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--system", "macos"}, 1, "'--system': 'macos' is neither linux nor windows"},
        {{"verify", "--tree", out, "--key", firstPem(), "--system", "Linux"}, 1, "'--system': 'Linux' is neither"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--expires-in", "7w"}, 1, "'--expires-in': '7w' is not a lifetime"},
        {{"refresh", "--out", out, "--key", key}, 1, "'--expires-in' is required"},
        {{"refresh", "--out", out, "--expires-in", "1d", "--key", key}, 2, "patch/latest.txt: cannot open"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--launcher-checksum", "ab#cd"}, 1, "must not hold"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--launcher-checksum", "ab\ngame_version=9"}, 1, "must not hold"},
        {{"verify", "--tree", out}, 1, "'--key' is required"},
        {{"release", "--game", (dir.path() / "none").string(), "--version", "7", "--out", out, "--key", key}, 2, "none: not a directory"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", firstPem()}, 2, "not a PEM private key"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", (dir.path() / "none.key").string()}, 2, "none.key: cannot open: No such file"},
        {{"version", "--out", out, "--game-version", "7", "--key", key, "--launcher", (dir.path() / "none").string(), "--launcher-version", "103"}, 2, "none: cannot open"},
        {{"news", "--in", (dir.path() / "none.txt").string(), "--out", out, "--key", key}, 2, "none.txt: cannot open"},
        {{"news", "--in", g, "--out", out, "--key", key}, 2, "not a regular file"},
        {{"verify", "--tree", out, "--key", key}, 2, "not a PEM public key"},
        {{"release", "--game", g, "--version", "7", "--out", out, "--key", key, "--trust", key}, 2, "not a PEM public key"},
        {{"version", "--out", out, "--game-version", "9", "--key", key}, 2, "patch/9/checksums.txt: missing"},
        {{"rollback", "--out", out, "--to", "7", "--as", "7", "--key", key}, 1, "--as 7 is not above --to 7"},
        {{"rollback", "--out", out, "--to", "3", "--as", "8", "--key", key}, 2, "patch/3/checksums.txt: cannot open"},
        {{"rollback", "--out", out, "--to", "3", "--key", key}, 1, "'--as' is required"},
        {{"news", "--in", g, "--out", out, "--key", key, "--code-page", "NO-SUCH-PAGE"}, 1, "unknown code page"},
    };
    for (const Case& c : cases) {
        ProcessResult result = runPublisher(c.args);
        // The empty command line has no args[0] to show, so it gets a label of its own.
        std::string label = c.args.empty() ? std::string("(nothing)") : c.args[0] + " ... " + c.expected;
        EXPECT_EQ(result.exitCode, c.exitCode) << label << "\n" << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << label << "\n" << result.err;
    }
    EXPECT_FALSE(fs::exists(out)) << "nothing is written for a refused command";
}

TEST_F(PublishTest, EveryCommandExplainsItselfAndTheSignatureForm)
{
    for (const char* command : {"keygen", "release", "version", "refresh", "news", "rollback", "verify"}) {
        // Help that was asked for goes to standard output with exit code 0, whereas a call without
        // arguments prints its usage on standard error and ends with 1.
        ProcessResult result = runPublisher({command, "--help"});
        EXPECT_EQ(result.exitCode, 0) << command;
        // The text must begin with the usage line of this very command, so falling back to the
        // general overview would fail.
        EXPECT_EQ(result.out.rfind(std::string("usage: orvendal-publish ") + command, 0), 0u) << result.out;
        // Every command has to show the openssl form of the signature, so a document can be signed
        // or checked without this tool.
        EXPECT_NE(result.out.find("openssl dgst -sha256 -sign"), std::string::npos) << command;
    }
    ProcessResult overview = runPublisher({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_NE(overview.out.find("Exit status"), std::string::npos);
}

} // namespace
} // namespace orvendal
