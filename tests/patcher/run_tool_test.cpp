// orvendal-run's own interface (usage, printed lines, exit status) and whole
// runs through it: installing, updating, repairing, reporting, and refusing
// what it cannot trust. The Windows test suite runs these tests against the
// Windows build's orvendal-run.exe under Wine, with the same expectations.

#include "update_server_fixture.h"

#include "repeated_chunks.h"
#include "support/child_process.h"
#include "support/small_file_system.h"
#include "support/test_certificates.h"
#include "support/wine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// An environment variable of this process (and so of the programs it
// starts) while it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RunTool, CommandLineErrorsExitWithOne)
{
    const RunTool& tool = RunTool::get();
    const std::string key = tool.path(demoKey("first.pem"));
    const std::string dir = tool.path(fs::temp_directory_path());
    const struct {
        std::vector<std::string> words;
        int code;
        std::string says;
    } cases[] = {
        {{"--help"}, 0, "usage: orvendal-run"},
        {{}, 1, "--dir is missing"},
        {{"--dir", dir}, 1, "--server is missing"},
        {{"--dir", dir, "--server", "https://localhost:1"}, 1, "--key is missing"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--answer", "maybe"}, 1, "--answer must be"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--bogus"}, 1, "unknown argument '--bogus'"},
        {{"--dir"}, 1, "--dir needs a value"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--key", key, "--key", key}, 1, "more than twice"},
        {{"--dir", dir, "--server", "https://x", "--key", tool.path("/nonexistent.pem")}, 1, "cannot read key file"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--files-at-once", "0"}, 1, "from 1 to 99, not '0'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--files-at-once", "100"}, 1, "from 1 to 99, not '100'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--files-at-once", "-1"}, 1, "from 1 to 99, not '-1'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--files-at-once", "2", "--files-at-once", "2"}, 1,
         "--files-at-once given twice"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--max-rate", "0"}, 1, "from 1 on, not '0'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--max-rate", "2MB"}, 1, "from 1 on, not '2MB'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--max-rate", "1", "--max-rate", "1"}, 1,
         "--max-rate given twice"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--channel", "Linux"}, 1,
         "--channel must be 1 to 32 letters a-z, digits and '-', not 'Linux'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--channel", "../x"}, 1, "not '../x'"},
        {{"--dir", dir, "--server", "https://x", "--key", key, "--channel", "a", "--channel", "b"}, 1,
         "--channel given twice"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(tool.run(c.words, &output), c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

class RunToolAgainstServer : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("a.dat", "a");
        game_.write("b.dat", "b");
        release(5, game_.path(), demoKey("second.key"));
        publishVersion(5, demoKey("second.key"));
        // The tool trusts the second key alone; news it cannot verify would be logged on every run.
        publish({"news", "--in", (keys_.path() / "default-news.txt").string(), "--out", tree_.path().string(), "--key",
                 demoKey("second.key").string()});
    }

    // One run of the tool for program_ against `server` (the fixture's by
    // default), trusting the demo CA.
    int runTool(std::string* output, const std::vector<std::string>& extra = {}, std::string server = {},
                RunTool::User user = RunTool::User::Elevated)
    {
        // An empty server stands for the fixture's own address, so a caller can give extra
        // arguments or a user and leave the server as {}. The result is the tool's exit status.
        const RunTool& tool = RunTool::get();
        // A trailing separator is dropped from the directory.
        std::vector<std::string> words{"--dir", tool.path(program_.path()) + (tool.forWindows() ? "\\" : "/"),
                                       "--server", server.empty() ? deploymentUrl() : server, "--key",
                                       tool.path(demoKey("second.pem")), "--ca",
                                       tool.path(TestCertificates::get().demoCaCertificate())};
        words.insert(words.end(), extra.begin(), extra.end());
        return tool.run(words, output, {}, user);
    }
};

// program_ holds no installation yet, so this is a first install from start to finish.
TEST_F(RunToolAgainstServer, PrintsEachCaptionOnceAndTheResult)
{
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    // The whole output is compared, not searched: a caption printed twice, a further line or a
    // changed order fails the test.
    EXPECT_EQ(output, "Determining installed version...\n"
                      "Checking for updates...\n"
                      "Downloading latest patch info...\n"
                      "All files have been successfully updated!\n");
    EXPECT_EQ(program("b.dat"), "b");
}

// The captions and the result in the system's language: LANG alone names
// it here (LC_ALL and LC_MESSAGES, which would come first, empty), with
// the region falling back to the language; the C locale and a language
// without a translation print the English exactly.
TEST_F(RunToolAgainstServer, PrintsInThePlayersLanguage)
{
    const std::string english = "Determining installed version...\n"
                                "Checking for updates...\n"
                                "Downloading latest patch info...\n"
                                "All files have been successfully updated!\n";
    const struct {
        std::string lang;
        std::string printed;
    } cases[] = {
        {"C", english},
        {"sv_SE.UTF-8", english},
        {"de_DE.UTF-8", "Installierte Version wird ermittelt\u2026\n"
                        "Suche nach Updates\u2026\n"
                        "Neueste Patch-Informationen werden heruntergeladen\u2026\n"
                        "Alle Dateien wurden erfolgreich aktualisiert!\n"},
        {"ja_JP.UTF-8", "\u30a4\u30f3\u30b9\u30c8\u30fc\u30eb\u6e08\u307f\u306e\u30d0\u30fc\u30b8\u30e7\u30f3"
                        "\u3092\u78ba\u8a8d\u4e2d\u2026\n"
                        "\u30a2\u30c3\u30d7\u30c7\u30fc\u30c8\u3092\u78ba\u8a8d\u4e2d\u2026\n"
                        "\u6700\u65b0\u306e\u30d1\u30c3\u30c1\u60c5\u5831\u3092\u30c0\u30a6\u30f3"
                        "\u30ed\u30fc\u30c9\u4e2d\u2026\n"
                        "\u3059\u3079\u3066\u306e\u30d5\u30a1\u30a4\u30eb\u3092\u66f4\u65b0\u3057\u307e"
                        "\u3057\u305f\uff01\n"},
    };
    // Wine takes the Windows user's UI language from the locale the host
    // system has by that name: compiled here for the run alone.
    const bool windows = RunTool::get().forWindows();
    TempDir locales;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        if (windows && c.lang != "C") {
            std::string compiled;
            ASSERT_EQ(runCommand({"localedef", "-i", c.lang.substr(0, c.lang.find('.')), "-f", "UTF-8",
                                  (locales.path() / c.lang).string()},
                                 &compiled),
                      0)
                << compiled << "(the Debian package locales holds the sources)";
        }
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
        std::string output;
        int code = -1;
        {
            std::optional<ScopedEnvironment> localePath;
            if (windows)
                localePath.emplace("LOCPATH", locales.path().string());
            ScopedEnvironment all("LC_ALL", "");
            ScopedEnvironment messages("LC_MESSAGES", "");
            ScopedEnvironment lang("LANG", c.lang);
            code = runTool(&output);
        }
        EXPECT_EQ(code, 0) << output;
        EXPECT_EQ(output, c.printed);
    }
}

// A directory named in Latin-1 (a byte that is no UTF-8): the run installs
// into it and nothing appears beside it under a similar name.
TEST_F(RunToolAgainstServer, InstallsIntoADirectoryWhoseNameIsNoUtf8)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "Windows names are UTF-16: no byte of a name is left over";
    TempDir parent;
    const fs::path directory = parent.path() / "Sch\xE4tze";
    fs::create_directory(directory);
    std::string output;
    ASSERT_EQ(RunTool::get().run({"--dir", directory.string(), "--server", baseUrl(), "--key",
                                  demoKey("second.pem").string(), "--ca",
                                  TestCertificates::get().demoCaCertificate().string()},
                                 &output),
              0)
        << output;
    EXPECT_EQ(listTree(parent.path()), (std::vector<std::string>{"Sch\xE4tze", "Sch\xE4tze/Orvendal.ini",
                                                                 "Sch\xE4tze/a.dat", "Sch\xE4tze/b.dat",
                                                                 "Sch\xE4tze/installed_files.txt",
                                                                 "Sch\xE4tze/unins.ini"}));
    EXPECT_EQ(readFile(directory / "a.dat"), "a");
    EXPECT_EQ(readFile(directory / "Orvendal.ini"), "5");
}

// Published names are in the deployment's code page, whatever the player's
// system uses: under a Russian or Japanese system code page (Wine takes it
// from LC_ALL) a name beyond ASCII is installed under its own name, not under
// what those code pages make of its bytes ("Gr\xD1\x8C\xD0\xAFe.txt"), and
// a repair finds it in place. For Wine the locales are compiled for the runs
// (LOCPATH): without them it could write no such name at all. Linux reads no
// code page from the locale; its runs show that the same.
TEST_F(RunToolAgainstServer, InstallsPublishedNamesAlikeWhateverThePlayersLocale)
{
    const std::string name = "news/Gr\xC3\xBC\xC3\x9F" "e.txt";
    game_.write(name, "Gr\xC3\xBC\xC3\x9F" "e\n");
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    TempDir locales;
    for (const auto& [locale, source] : {std::pair<std::string, std::string>{"ru_RU.UTF-8", "ru_RU"},
                                         std::pair<std::string, std::string>{"ja_JP.UTF-8", "ja_JP"}}) {
        SCOPED_TRACE(locale);
        const bool windows = RunTool::get().forWindows();
        std::string compiled;
        if (windows) {
            ASSERT_EQ(runCommand({"localedef", "-i", source, "-f", "UTF-8", (locales.path() / locale).string()},
                                 &compiled),
                      0)
                << compiled << "(the Debian package locales holds the sources)";
        }
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
        std::string installed;
        std::string repaired;
        int installedCode = -1;
        int repairedCode = -1;
        {
            std::optional<ScopedEnvironment> localePath;
            if (windows)
                localePath.emplace("LOCPATH", locales.path().string());
            ScopedEnvironment allCategories("LC_ALL", locale);
            installedCode = runTool(&installed);
            server_->clearRequests();
            repairedCode = runTool(&repaired, {"--repair"});
        }
        EXPECT_EQ(installedCode, 0) << installed;
        EXPECT_EQ(repairedCode, 0) << repaired;
        EXPECT_EQ(listTree(program_.path() / "news"), std::vector<std::string>{name.substr(5)});
        EXPECT_EQ(program(name), "Gr\xC3\xBC\xC3\x9F" "e\n");
        EXPECT_TRUE(requestedUnder("/patch/6/files/").empty());
    }
}

// The system lacks the build's code page at run time (its iconv modules are
// hidden in a mount namespace of the run's own): every published path would
// come out empty. The run fails, says why, and writes nothing.
TEST_F(RunToolAgainstServer, MissingCodePageFailsTheRunBeforeAnythingIsWritten)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "a Windows build reads a Windows code page that configure mapped (Wine has each of them)";
    std::string modules;
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/gconv", "/usr/lib64/gconv", "/usr/lib/gconv"})
        if (fs::exists(fs::path(candidate) / "gconv-modules") || fs::exists(fs::path(candidate) / "gconv-modules.cache"))
            modules = candidate;
    if (modules.empty() || runCommand({"unshare", "--mount", "true"}) != 0)
        GTEST_SKIP() << "cannot hide the iconv modules here";

    server_->clearRequests();
    std::string output;
    const int code = runCommand({"unshare", "--mount", "sh", "-c", "mount -t tmpfs none \"$0\" && exec \"$@\"", modules,
                                 RunTool::get().program().string(), "--dir", program_.path().string(), "--server",
                                 baseUrl(), "--key",
                                 demoKey("second.pem").string(), "--ca",
                                 TestCertificates::get().demoCaCertificate().string()},
                                &output);
    EXPECT_EQ(code, static_cast<int>(PatcherState::LocalFilesFailed)) << output;
    EXPECT_EQ(output, "The game was not updated and might not work properly:\\nThe text encoding " +
                          std::string(ansiCodePageName()) +
                          " in which the update server names its files is not available on this computer.\n");
    EXPECT_TRUE(listTree(program_.path()).empty());
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(RunToolAgainstServer, ExitsWithTheStateTheRunEndedIn)
{
    const fs::path patch = tree_.path() / "patch";
    struct Case {
        const char* name;
        // Called after the version is published afresh, so it damages a complete publication in a
        // single place.
        std::function<void()> spoil;
        int code;
        std::string lastLine;
    };
    // The status tells how far the run came: 8 without the version document, 9 without the file
    // list, 11 when the list was read but the copy of a listed file is missing.
    const Case cases[] = {
        {"no version document", [&] { fs::remove(patch / "latest.txt"); }, 8, "Could not connect to update server!"},
        {"no file list", [&] { fs::remove(patch / "5/checksums.txt"); }, 9,
         "The game was not updated and might not work properly:\\nLoading patch info failed!"},
        {"a copy missing", [&] { fs::remove(patch / "5/files/b.dat.gz"); }, 11,
         "The game was not updated and might not work properly:\\nSome files had download issues."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Publishing again puts back what the case before removed, so that the cases do not add
        // up.
        release(5, game_.path(), demoKey("second.key"));
        publishVersion(5, demoKey("second.key"));
        c.spoil();
        // Without the recorded version the run cannot take the program for current. Removing a
        // file that is not there is no error, which covers the first round.
        fs::remove(program_.path() / "Orvendal.ini");
        std::string output;
        EXPECT_EQ(runTool(&output), c.code) << output;
        // The added line break ties the text to the end of a printed line, so a longer message
        // that merely begins this way does not pass.
        EXPECT_NE(output.find(c.lastLine + "\n"), std::string::npos) << output;
    }
}

// The three runs share one program directory and build on each other: the second needs the version
// recorded by the first, and the third repairs what the first installed.
TEST_F(RunToolAgainstServer, InstallsThenFindsItCurrentThenRepairs)
{
    game_.write("data/maps/deep/map.dat", patternBytes(200000, 1));
    // Published in the ANSI code page, installed under its own name.
    game_.write("caf\xC3\xA9 menu.txt", "menu\n");
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));

    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!\n"), std::string::npos) << output;
    for (const char* name : {"a.dat", "b.dat", "data/maps/deep/map.dat", "caf\xC3\xA9 menu.txt"})
        EXPECT_EQ(program(name), game_.read(name)) << name;
    EXPECT_EQ(program("Orvendal.ini"), "6");

    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("Latest version already installed!\n"), std::string::npos) << output;
    // Finding the version current takes no more than documents outside the version's folder; not
    // even the file list of version 6 is fetched.
    EXPECT_TRUE(requestedUnder("/patch/6/").empty());

    // Orvendal.ini still says 6, so a plain run would stop at "already installed" as the second
    // one did. --repair makes the tool look at the files themselves.
    program_.write("data/maps/deep/map.dat", "damaged");
    server_->clearRequests();
    ASSERT_EQ(runTool(&output, {"--repair"}), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!\n"), std::string::npos) << output;
    EXPECT_EQ(program("data/maps/deep/map.dat"), game_.read("data/maps/deep/map.dat"));
    // The comparison is exact: the three undamaged files must not be fetched again.
    EXPECT_EQ(requestedUnder("/patch/6/files/"), std::vector<std::string>{"/patch/6/files/data/maps/deep/map.dat.gz"});
}

// --max-rate holds the run's downloads to its rate: 3 MiB that cannot be
// compressed take at least 2.5 s at 1 MiB/s (the limit lets through no more
// than the rate, 200 ms' worth ahead and one block), where loopback would
// take a few milliseconds. The player's own limit is neither read nor written.
TEST_F(RunToolAgainstServer, MaxRateHoldsTheDownloadsToItsRate)
{
    game_.write("data/big.pak", randomBytes(3 << 20, 5));
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    program_.write("speed_limit.txt", "1");

    std::string output;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runTool(&output, {"--max-rate", "1048576"}), 0) << output;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 2.5);
    EXPECT_EQ(program("data/big.pak"), game_.read("data/big.pak"));
    EXPECT_EQ(program("speed_limit.txt"), "1");
}

TEST_F(RunToolAgainstServer, UpdatesALargeFileFromTheChunksItLacks)
{
    // 3 << 20 is 3 MiB, 3145728 bytes.
    std::string content = patternBytes(3 << 20, 3);
    game_.write("data/big.pak", content);
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;

    // The insertion moves everything behind offset 100000 by 4096 bytes, so comparing old and new
    // at equal offsets would find hardly anything in common after it. The replacement at 2 MiB
    // changes bytes without moving any. Together 8192 of the 3149824 bytes are new.
    content.insert(100000, patternBytes(4096, 4));
    content.replace(2 << 20, 4096, patternBytes(4096, 5));
    game_.write("data/big.pak", content);
    release(7, game_.path(), demoKey("second.key"));
    publishVersion(7, demoKey("second.key"));
    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!\n"), std::string::npos) << output;
    EXPECT_EQ(program("data/big.pak"), content);
    // The compressed whole file must not be fetched, or the small chunk total below would prove
    // nothing.
    EXPECT_TRUE(requestedUnder("/patch/7/files/").empty());
    std::int64_t chunkBytes = 0;
    // rfind with position 0 can match at the very start alone, so this tests for a prefix. The
    // chunks lie beside the version folders, not in them.
    for (const ServedRequest& request : server_->requests())
        if (request.path.rfind("/patch/chunks/", 0) == 0)
            chunkBytes += request.bodyBytes;
    // Together the two limits say that chunks were really used and that they stayed under a fifth
    // of the compressed file. If that file had 3000000 bytes, the chunks would have to stay below
    // 600000.
    EXPECT_GT(chunkBytes, 0);
    EXPECT_LT(chunkBytes, static_cast<std::int64_t>(fs::file_size(tree_.path() / "patch/7/files/data/big.pak.gz")) / 5);
}

// A new file comes from its chunks when they cost no more than its gzip copy
// and from the copy otherwise; either way nothing is left beside it.
TEST_F(RunToolAgainstServer, InstallsNewFilesFromTheirChunksOrTheirCopyWhicheverCostsLess)
{
    const std::string block = randomBytes(1 << 20, 6);
    const std::string repeated = block + block + block;
    const std::string incompressible = randomBytes(3 << 20, 7);
    game_.write("data/repeated.pak", repeated);
    game_.write("data/plain.pak", incompressible);
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    server_->clearRequests();
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_TRUE(program("data/repeated.pak") == repeated);
    EXPECT_TRUE(program("data/plain.pak") == incompressible);
    // The incompressible file's chunks and index cost a little more than its
    // copy. (Files are fetched several at once, in any order.)
    std::vector<std::string> copies = requestedUnder("/patch/6/files/");
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (std::vector<std::string>{"/patch/6/files/a.dat.gz", "/patch/6/files/b.dat.gz",
                                                "/patch/6/files/data/plain.pak.gz"}));
    std::int64_t chunkBytes = 0;
    int indexes = 0;
    for (const ServedRequest& request : server_->requests())
        if (request.path.rfind("/patch/chunks/index/", 0) == 0)
            ++indexes;
        else if (request.path.rfind("/patch/chunks/", 0) == 0)
            chunkBytes += request.bodyBytes;
    EXPECT_EQ(indexes, 2);
    // The repeated block once, and the chunks across its seams: far less than its copy.
    EXPECT_GT(chunkBytes, static_cast<std::int64_t>(block.size()));
    EXPECT_LT(chunkBytes, static_cast<std::int64_t>(block.size() * 3 / 2));
    for (const std::string& name : listTree(program_.path())) {
        EXPECT_EQ(name.find(".orvendal-"), std::string::npos) << name;
        EXPECT_FALSE(name.ends_with(".gz")) << name;
    }
}

// An index that names chunks again, far apart: each chunk is fetched once
// and its later uses are read back from the file being written.
TEST_F(RunToolAgainstServer, RebuildsAFileWhoseIndexNamesChunksAgain)
{
    constexpr std::size_t chunkCount = 8;
    game_.write("data/big.pak", patternBytes(3 << 20, 3));
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;

    const std::string content = repeatedChunks(chunkCount, true);
    game_.write("data/big.pak", content);
    release(7, game_.path(), demoKey("second.key"));
    publishVersion(7, demoKey("second.key"));
    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_TRUE(program("data/big.pak") == content);
    EXPECT_TRUE(requestedUnder("/patch/7/files/").empty());
    // The new index, the installed version's (where the installed file's
    // chunks lie) and each chunk once.
    EXPECT_EQ(requestedUnder("/patch/chunks/").size(), chunkCount + 2);
}

// Two channels on one server, released from two game folders that share a
// large file. Each run installs its own channel's files and updates from the
// chunk store the channels share; neither reads anything of the other
// channel or takes the launcher the default layout offers.
TEST_F(RunToolAgainstServer, InstallsAndUpdatesItsOwnChannel)
{
    const RunTool& tool = RunTool::get();
    std::string shared = patternBytes(3 << 20, 8);
    TempDir linuxGame;
    TempDir windowsGame;
    linuxGame.write("data/world.pak", shared);
    linuxGame.write("bin/game", "linux game\n");
    windowsGame.write("data/world.pak", shared);
    windowsGame.write("bin/game.exe", "windows game\n");
    for (const auto& [channel, game] : {std::pair<std::string, fs::path>{"linux", linuxGame.path()},
                                        std::pair<std::string, fs::path>{"windows", windowsGame.path()}}) {
        release(1, game, demoKey("second.key"), {"--channel", channel});
        publishVersion(1, demoKey("second.key"), {"--channel", channel});
    }
    const fs::path newer = keys_.write("newer_launcher.exe", readFile(buildTool("tests/patcher/start-recorder")) +
                                                                 "ORVENDAL-LAUNCHER-VERSION=103;");
    publishVersion(5, demoKey("second.key"), {"--launcher", newer.string()});

    TempDir windowsProgram;
    auto run = [&](const fs::path& directory, const std::string& channel, std::string* output) {
        server_->clearRequests();
        return tool.run({"--dir", tool.path(directory), "--server", deploymentUrl(), "--key",
                         tool.path(demoKey("second.pem")), "--ca",
                         tool.path(TestCertificates::get().demoCaCertificate()), "--channel", channel},
                        output);
    };
    // Everything a run asked for lies in its channel's folder or the store.
    auto expectOnly = [&](const std::string& channel) {
        for (const ServedRequest& request : server_->requests())
            EXPECT_TRUE(request.path.starts_with("/patch/channels/" + channel + "/") ||
                        request.path.starts_with("/patch/chunks/"))
                << request.path;
    };
    std::string output;
    ASSERT_EQ(run(program_.path(), "linux", &output), 0) << output;
    expectOnly("linux");
    EXPECT_EQ(listTree(program_.path()),
              (std::vector<std::string>{"Orvendal.ini", "bin", "bin/game", "data", "data/world.pak",
                                        "installed_files.txt", "unins.ini"}));
    EXPECT_TRUE(program("data/world.pak") == shared);
    // The version is the channel's, not that of the channel this build reads.
    EXPECT_EQ(program("Orvendal.ini"), "1\tlinux");
    ASSERT_EQ(run(windowsProgram.path(), "windows", &output), 0) << output;
    expectOnly("windows");
    EXPECT_EQ(windowsProgram.read("bin/game.exe"), "windows game\n");
    EXPECT_FALSE(fs::exists(windowsProgram.path() / "bin/game"));

    shared.replace(1 << 20, 4096, patternBytes(4096, 9));
    linuxGame.write("data/world.pak", shared);
    release(2, linuxGame.path(), demoKey("second.key"), {"--channel", "linux"});
    publishVersion(2, demoKey("second.key"), {"--channel", "linux"});
    ASSERT_EQ(run(program_.path(), "linux", &output), 0) << output;
    expectOnly("linux");
    EXPECT_TRUE(program("data/world.pak") == shared);
    EXPECT_TRUE(requestedUnder("/patch/channels/linux/2/files/").empty());
    EXPECT_FALSE(requestedUnder("/patch/chunks/").empty());
    // The other channel stays where it is.
    ASSERT_EQ(run(windowsProgram.path(), "windows", &output), 0) << output;
    EXPECT_NE(output.find("Latest version already installed!"), std::string::npos) << output;
}

// The branch the player chose (branch.txt, as the window keeps it) is
// installed whatever its version number, and recorded as that channel's:
// the way back installs the default layout's version again, though its
// number is lower than the one the branch had. A file both have alike is
// not fetched again. --channel overrides the choice for its run alone.
TEST_F(RunToolAgainstServer, InstallsTheBranchChosenAndSwitchesBack)
{
    TempDir beta;
    beta.write("a.dat", "a of the test branch");
    beta.write("b.dat", "b");
    beta.write("c.dat", "only in the test branch");
    release(9, beta.path(), demoKey("second.key"), {"--channel", "beta"});
    publishVersion(9, demoKey("second.key"), {"--channel", "beta"});

    std::string output;
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("Orvendal.ini"), "5");

    program_.write("branch.txt", "beta\n");
    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("All files have been successfully updated!"), std::string::npos) << output;
    EXPECT_EQ(program("a.dat"), "a of the test branch");
    EXPECT_EQ(program("c.dat"), "only in the test branch");
    EXPECT_EQ(program("Orvendal.ini"), "9\tbeta");
    EXPECT_TRUE(requestedUnder("/patch/channels/beta/9/files/b.dat").empty());
    EXPECT_TRUE(requestedUnder("/patch/5/").empty());
    server_->clearRequests();
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_NE(output.find("Latest version already installed!"), std::string::npos) << output;

    // Back to the default layout: version 5, below the branch's 9.
    program_.write("branch.txt", "\n");
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("a.dat"), "a");
    EXPECT_FALSE(fs::exists(program_.path() / "c.dat"));
    EXPECT_EQ(program("Orvendal.ini"), "5");

    // One run of the branch without choosing it.
    ASSERT_EQ(runTool(&output, {"--channel", "beta"}), 0) << output;
    EXPECT_EQ(program("c.dat"), "only in the test branch");
    EXPECT_EQ(program("branch.txt"), "\n");
    ASSERT_EQ(runTool(&output), 0) << output;
    EXPECT_FALSE(fs::exists(program_.path() / "c.dat"));
}

TEST_F(RunToolAgainstServer, ReportsFilesItCouldNotUpdate)
{
    // A directory where the file belongs cannot be written over.
    fs::create_directories(program_.path() / "b.dat" / "inside");
    std::string output;
    // One file that fails decides the status, but it does not hold up the others: a.dat is
    // installed all the same.
    EXPECT_EQ(runTool(&output, {"--answer", "continue"}), 12) << output;
    EXPECT_NE(output.find("Following files could not be updated:\n\nb.dat (Error: failed to decompress)\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(program("a.dat"), "a");
    EXPECT_TRUE(fs::is_directory(program_.path() / "b.dat" / "inside"));
}

// Names Windows takes for a device, or two names for one file: a Windows
// launcher, a normal user's as well as an elevated one, refuses the whole
// list, records none of its paths and opens no device (Wine's COM1 is a file
// of the test's own here). Linux holds every such name apart and installs.
TEST_F(RunToolAgainstServer, ListsNamingWhatWindowsCannotHoldAreRefusedThere)
{
    const bool windows = RunTool::get().forWindows();
    const fs::path version = tree_.path() / "patch/5";
    const std::string list = readFile(version / "checksums.txt");
    const std::string aLine = list.substr(0, list.find('\n'));
    const std::string bLine = list.substr(list.find('\n') + 1, list.rfind('\n') - list.find('\n') - 1);
    auto renamed = [](const std::string& line, const std::string& path) { return path + line.substr(line.find('\t')); };
    struct Case {
        const char* name;
        std::string forA, forB;           // the names a.dat and b.dat are published under
        std::string localA = {}, localB = {}; // their names on disk (UTF-8) where they differ
    };
    const Case cases[] = {
        {"a device", "COM1", "b.dat"},
        {"a device with an extension, in a folder", "a.dat", "data/com1.txt"},
        {"capital and small E acute (Windows-1252)", "\xC9.txt", "\xE9.txt", "\xC3\x89.txt", "\xC3\xA9.txt"},
        {"p.gz beside P", "p.gz", "P"},
    };
    TempDir devices;
    const fs::path serialPort = devices.path() / "com1";
    writeFile(serialPort, "the serial port's own bytes");
    std::optional<WineDeviceRedirect> redirect;
    if (windows)
        redirect.emplace("com1", serialPort);
    for (const RunTool::User user : {RunTool::User::Normal, RunTool::User::Elevated}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (user == RunTool::User::Normal ? ", normal user" : ", elevated"));
            for (const auto& [from, to] : {std::pair{std::string("a.dat"), c.forA}, {std::string("b.dat"), c.forB}}) {
                if (from == to)
                    continue;
                fs::create_directories((version / "files" / to).parent_path());
                fs::copy_file(version / "files" / (from + ".gz"), version / "files" / (to + ".gz"),
                              fs::copy_options::overwrite_existing);
            }
            writeFile(version / "checksums.txt", renamed(aLine, c.forA) + "\n" + renamed(bLine, c.forB) + "\n");
            sign(version / "checksums.txt", version / "checksums.sig", demoKey("second.key"));
            rebindLists(5, demoKey("second.key"));
            fs::remove_all(program_.path());
            fs::create_directory(program_.path());

            std::string output;
            const int code = runTool(&output, {}, {}, user);
            if (windows) {
                EXPECT_EQ(code, 9) << output;
                EXPECT_NE(output.find("Corrupted patch info file!"), std::string::npos) << output;
                EXPECT_EQ(listTree(program_.path()), (std::vector<std::string>{"Orvendal.ini", "unins.ini"}));
                EXPECT_EQ(program("unins.ini"), "");
            } else {
                EXPECT_EQ(code, 0) << output;
                EXPECT_EQ(program(c.localA.empty() ? c.forA : c.localA), "a");
                EXPECT_EQ(program(c.localB.empty() ? c.forB : c.localB), "b");
            }
            EXPECT_EQ(readFile(serialPort), "the serial port's own bytes");
        }
    }
}

// "-uninstall" with names in the record that Windows takes for devices: the
// Windows launcher (elevated, as Wine starts it) passes them over and opens
// no device, and removes the rest; Linux removes the files of those names.
TEST(Uninstall, RecordedNamesWindowsTakesForDevicesArePassedOver)
{
    const RunTool& tool = RunTool::get();
    const char* windowsLauncher = std::getenv("ORVENDAL_WINDOWS_LAUNCHER");
    // An unset and an empty variable both count as no launcher.
    if (tool.forWindows() && !(windowsLauncher && *windowsLauncher))
        GTEST_SKIP() << "ORVENDAL_WINDOWS_LAUNCHER names no Windows launcher";
    TempDir program;
    const fs::path launcher = program.path() / "Orvendal.exe";
    // The launcher is copied into the program directory, beside the record it works from, and
    // bears the name Orvendal.exe on both systems.
    fs::copy_file(tool.forWindows() ? fs::path(windowsLauncher) : buildTool("src/app/orvendal"), launcher);
    // The record holds one path per line. a.dat comes last, so its removal shows that the two
    // device names before it did not end the run.
    program.write("unins.ini", "COM1\ndata/com1.txt\na.dat\n");
    program.write("a.dat", "a");
    program.write("COM1", "a file on Linux");
    program.write("data/com1.txt", "a file on Linux");
    TempDir devices;
    const fs::path serialPort = devices.path() / "com1";
    writeFile(serialPort, "the serial port's own bytes");
    std::optional<WineDeviceRedirect> redirect;
    std::vector<std::string> command{launcher.string(), "-uninstall"};
    if (tool.forWindows()) {
        redirect.emplace("com1", serialPort);
        command = wineCommand(launcher, {"-uninstall"});
    }
    std::string output;
    EXPECT_EQ(runCommand(command, &output), 0) << output;
    EXPECT_EQ(readFile(serialPort), "the serial port's own bytes");
    // On Windows the folder data stays because data/com1.txt is still in it; on Linux it goes
    // along with its last file. On both systems a.dat and unins.ini are gone and the launcher
    // itself stays.
    const std::vector<std::string> left = tool.forWindows()
                                              ? std::vector<std::string>{"COM1", "Orvendal.exe", "data", "data/com1.txt"}
                                              : std::vector<std::string>{"Orvendal.exe"};
    EXPECT_EQ(listTree(program.path()), left);
}

// Nothing is installed from a server or document the tool cannot trust, and
// the run ends as it would on every system.
TEST_F(RunToolAgainstServer, RefusesWhatItCannotTrust)
{
    const auto& certs = TestCertificates::get();
    NginxServer wrongHost({tree_.path(), certs.wrongHost(), 0});
    NginxServer untrusted({tree_.path(), certs.untrusted(), 0});
    const fs::path patch = tree_.path() / "patch";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string server;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"version document signed by a foreign key", [&] { publishVersion(5, thirdKey()); }, {}, 8,
         "Could not connect to update server!\n"},
        {"file list signed by a foreign key",
         [&] { sign(patch / "5/checksums.txt", patch / "5/checksums.sig", thirdKey()); }, {}, 9,
         "Patch info certificate verification failed!\n"},
        {"a list path that leaves the program directory",
         [&] {
             const std::string list = readFile(patch / "5/checksums.txt");
             writeFile(patch / "5/checksums.txt", "../outside.dat" + list.substr(list.find('\t')));
             sign(patch / "5/checksums.txt", patch / "5/checksums.sig", demoKey("second.key"));
             rebindLists(5, demoKey("second.key"));
         },
         {}, 9, "Corrupted patch info file!\n"},
        {"a certificate for another host", [] {}, wrongHost.baseUrl("patch1.localhost"), 8,
         "Could not connect to update server!\n"},
        {"a certificate from an unknown authority", [] {}, untrusted.baseUrl("patch1.localhost"), 8,
         "Could not connect to update server!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release(5, game_.path(), demoKey("second.key"));
        publishVersion(5, demoKey("second.key"));
        c.spoil();
        std::string output;
        EXPECT_EQ(runTool(&output, {}, c.server), c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        if (!c.server.empty()) {
            EXPECT_NE(output.find("cURL error - getRemoteTextFile: "), std::string::npos) << output;
            EXPECT_NE(output.find("  URL: " + c.server + "/patch/"), std::string::npos) << output;
        }
        EXPECT_FALSE(fs::exists(program_.path() / "a.dat"));
        EXPECT_FALSE(fs::exists(program_.path().parent_path() / "outside.dat"));
    }
}

// A cache on the way kept the signatures of an earlier publication and
// serves them beside the newer documents of a host without signatures by
// digest (an older publisher's tree): each signed pair (version document,
// file list, news) is fetched once more past the cache and the run installs
// the new version. When the server's own pair does not verify either, the
// run ends as it always did, without a third fetch.
TEST_F(RunToolAgainstServer, FetchesASignedPairOnceMorePastACacheThatMixedItUp)
{
    const fs::path patch = tree_.path() / "patch";
    TempDir cache;
    cache.write("patch/latest.sig", readFile(patch / "latest.sig"));
    cache.write("patch/news.sig", readFile(patch / "news.sig"));
    cache.write("patch/6/checksums.sig", readFile(patch / "5/checksums.sig"));
    game_.write("a.dat", "a of version 6");
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    keys_.write("news6.txt", "Version 6\nis\nout\nhttps://example.invalid/6\n");
    publish({"news", "--in", (keys_.path() / "news6.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("second.key").string()});
    fs::remove_all(patch / "signatures");
    serveThroughCache(cache.path());

    const std::vector<std::string> pairs{"/patch/latest.txt", "/patch/latest.sig", "/patch/news.txt",
                                         "/patch/news.sig",   "/patch/6/checksums.txt", "/patch/6/checksums.sig"};
    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("a.dat"), "a of version 6");
    for (const std::string& path : pairs)
        EXPECT_EQ(server_->requestCount(path), 2) << path;

    struct Case {
        const char* name;
        std::function<void()> spoil;
        int code;
        std::string says;
        std::string document;
    };
    const Case cases[] = {
        {"version document signed by a foreign key", [&] { publishVersion(6, thirdKey()); }, 8,
         "Could not connect to update server!\n", "/patch/latest"},
        {"file list signed by a foreign key",
         [&] { sign(patch / "6/checksums.txt", patch / "6/checksums.sig", thirdKey()); }, 9,
         "Patch info certificate verification failed!\n", "/patch/6/checksums"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release(6, game_.path(), demoKey("second.key"));
        publishVersion(6, demoKey("second.key"));
        c.spoil();
        fs::remove_all(program_.path());
        fs::create_directory(program_.path());
        server_->clearRequests();
        EXPECT_EQ(runTool(&output), c.code) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(server_->requestCount(c.document + ".txt"), 2);
        EXPECT_EQ(server_->requestCount(c.document + ".sig"), 2);
        EXPECT_FALSE(fs::exists(program_.path() / "a.dat"));
    }
}

// The same cache before a host that keeps every signature under its
// document's digest as well: each document the cache gave is verified by
// that signature, with one request more and none past the cache.
TEST_F(RunToolAgainstServer, TakesAPairACacheMixedUpByTheSignatureUnderItsDigest)
{
    const fs::path patch = tree_.path() / "patch";
    TempDir cache;
    cache.write("patch/latest.sig", readFile(patch / "latest.sig"));
    cache.write("patch/news.sig", readFile(patch / "news.sig"));
    cache.write("patch/6/checksums.sig", readFile(patch / "5/checksums.sig"));
    game_.write("a.dat", "a of version 6");
    release(6, game_.path(), demoKey("second.key"));
    publishVersion(6, demoKey("second.key"));
    keys_.write("news6.txt", "Version 6\nis\nout\nhttps://example.invalid/6\n");
    publish({"news", "--in", (keys_.path() / "news6.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("second.key").string()});
    serveThroughCache(cache.path());

    std::string output;
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_EQ(program("a.dat"), "a of version 6");
    for (const std::string document : {"/patch/latest.txt", "/patch/news.txt", "/patch/6/checksums.txt"}) {
        SCOPED_TRACE(document);
        std::string sig = document;
        sig.replace(sig.size() - 3, 3, "sig");
        EXPECT_EQ(server_->requestCount(document), 1);
        EXPECT_EQ(server_->requestCount(sig), 1);
        EXPECT_EQ(server_->requestCount("/patch/signatures/" + sha256Of(tree_.path() / document.substr(1)) + ".sig"), 1);
    }
    EXPECT_NE(output.find("is taken by the signature under its digest"), std::string::npos) << output;
}

// A program directory on a disk that cannot hold the update: the run ends
// before anything is downloaded and says how much room it takes.
TEST_F(RunToolAgainstServer, RefusesAnUpdateTheDiskCannotHold)
{
    game_.write("big.dat", patternBytes(200000, 9));
    release(5, game_.path(), demoKey("second.key"));
    publishVersion(5, demoKey("second.key"));
    SmallFileSystem disk(64 * 1024, program_.path());
    std::string output;
    EXPECT_EQ(runTool(&output), 12) << output;
    EXPECT_NE(output.find("Not enough disk space to update the game. It needs "), std::string::npos) << output;
    EXPECT_NE(output.find(" KB are free: "), std::string::npos) << output;
    EXPECT_TRUE(requestedUnder("/patch/5/files/").empty());
    EXPECT_FALSE(fs::exists(program_.path() / "big.dat"));
}

// A disk that fills while a large copy arrives: the run ends for the full
// disk (exit 12) and keeps the copy it had, with its record; once room is
// freed, the next run asks nginx only for the rest and ends well.
TEST_F(RunToolAgainstServer, ContinuesACopyAFullDiskCutShortOnceThereIsRoom)
{
    const std::string large = randomBytes(3 * 1024 * 1024, 41);
    game_.write("large.pak", large);
    release(6, game_.path(), demoKey("second.key"), {"--no-chunks"});
    publishVersion(6, demoKey("second.key"));
    const fs::path published = tree_.path() / "patch/6/files/large.pak.gz";
    const auto copySize = static_cast<std::int64_t>(fs::file_size(published));
    // Slow enough that the disk fills while the copy arrives.
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 1024 * 1024});
    SmallFileSystem disk(12 * 1024 * 1024, program_.path());

    const fs::path copy = program_.path() / "large.pak.gz";
    FillWhenFileReaches filler(disk, copy, 1024 * 1024);
    std::string output;
    const int code = runTool(&output);
    filler.stop();
    ASSERT_TRUE(filler.filled()) << output;
    EXPECT_EQ(code, 12) << output;
    EXPECT_NE(output.find("Not enough disk space to update the game."), std::string::npos) << output;
    ASSERT_TRUE(fs::exists(copy));
    const auto kept = static_cast<std::int64_t>(fs::file_size(copy));
    EXPECT_GE(kept, 1024 * 1024);
    EXPECT_LT(kept, copySize);
    EXPECT_TRUE(readFile(copy) == readFile(published).substr(0, static_cast<std::size_t>(kept)))
        << "the kept copy is not the start of the published one";
    EXPECT_TRUE(fs::exists(program_.path() / "large.pak.gz.orvendal-resume"));
    EXPECT_FALSE(fs::exists(program_.path() / "large.pak"));

    fs::remove(disk.path() / "filler");
    server_->clearRequests();
    EXPECT_EQ(runTool(&output), 0) << output;
    EXPECT_TRUE(program("large.pak") == large);
    EXPECT_FALSE(fs::exists(copy));
    std::vector<ServedRequest> ofCopy;
    for (const ServedRequest& request : server_->requests())
        if (request.path == "/patch/6/files/large.pak.gz")
            ofCopy.push_back(request);
    ASSERT_EQ(ofCopy.size(), 1u);
    EXPECT_EQ(ofCopy[0].status, 206);
    EXPECT_EQ(ofCopy[0].bodyBytes, copySize - kept);
}

} // namespace
} // namespace orvendal::test
