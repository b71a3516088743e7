// Whole runs against a real server: installing, finding the installation
// current, repairing, the install record with uninstall, and the news.

#include "update_server_fixture.h"

#include "patcher/install_record.h"
#include "platform/text_encoding.h"
#include "transfer/http_transfer.h"
#include "transfer/unpack_on_arrival.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <sstream>
#include <filesystem>
#include <sys/stat.h>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

// Game files by their names on disk (UTF-8). "café menu.txt" is published in
// the code page as "caf\xe9 menu.txt"; '#', '%' and spaces must survive the URL
// ('?' cannot be published: Windows forbids it in names).
const std::vector<std::pair<std::string, std::string>>& gameFiles()
{
    static const std::vector<std::pair<std::string, std::string>> files{
        {"system/Velquin.exe", std::string("\x7f" "ELF") + patternBytes(200000, 1)},
        {"data/maps/deep/a.dat", patternBytes(300000, 2)},
        {"readme.txt", "Read me\n"},
        {"tools/start.sh", "#!/bin/sh\necho started\n"},
        {"empty.dat", ""},
        {"caf\xc3\xa9 menu.txt", "menu"},
        {"notes #1 %3F.txt", "notes"},
    };
    return files;
}

class InstallRun : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        for (const auto& [name, content] : gameFiles())
            game_.write(name, content);
        release(5, game_.path(), demoKey("first.key"));
        publishVersion(5, demoKey("first.key"));
    }

    void expectInstalled() const
    {
        for (const auto& [name, content] : gameFiles())
            EXPECT_EQ(program(name), content) << name;
        for (auto& entry : fs::recursive_directory_iterator(program_.path()))
            EXPECT_NE(entry.path().extension(), ".gz") << entry.path();
    }

    static mode_t modeOf(const fs::path& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::int64_t publishedGzipBytes(const std::vector<std::string>& names) const
    {
        std::int64_t total = 0;
        for (const auto& name : names)
            total += static_cast<std::int64_t>(fs::file_size(tree_.path() / "patch/5/files" / (name + ".gz")));
        return total;
    }
};

TEST_F(InstallRun, FreshInstallThenCurrentThenRepair)
{
    const mode_t umask = ::umask(022);
    RunOutcome first = runOnce();
    ::umask(umask);
    EXPECT_TRUE(first.result);
    EXPECT_EQ(first.state, PatcherState::Finished);
    EXPECT_EQ(first.message, L"All files have been successfully updated!");
    EXPECT_TRUE(first.reports.empty());
    expectInstalled();
    EXPECT_EQ(program("Orvendal.ini"), "5");

    // Every listed path, as published, went into the record.
    std::vector<std::string> recorded;
    std::string record = program("unins.ini");
    for (std::size_t start = 0, end; (end = record.find('\n', start)) != std::string::npos; start = end + 1)
        recorded.push_back(record.substr(start, end - start));
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{"caf\xe9 menu.txt", "data/maps/deep/a.dat", "empty.dat",
                                                  "notes #1 %3F.txt", "readme.txt", "system/Velquin.exe",
                                                  "tools/start.sh"}));

    // New programs become startable; data files do not.
    EXPECT_EQ(modeOf(program_.path() / "system/Velquin.exe"), 0755u);
    EXPECT_EQ(modeOf(program_.path() / "tools/start.sh"), 0755u);
    EXPECT_EQ(modeOf(program_.path() / "readme.txt"), 0644u);
    EXPECT_TRUE(boxes().empty());

    // The next start finds the version current and does not fetch the list.
    server_->clearRequests();
    RunOutcome second = runOnce();
    EXPECT_EQ(second.state, PatcherState::Finished);
    EXPECT_EQ(second.message, L"Latest version already installed!");
    EXPECT_TRUE(requestedUnder("/patch/5/").empty());

    // A repair checks everything and downloads nothing.
    server_->clearRequests();
    Patcher repair(environment());
    repair.repairMode = true;
    RunOutcome third = runPatcher(repair);
    EXPECT_EQ(third.state, PatcherState::Finished);
    EXPECT_EQ(third.message, L"All files have been checked and are up to date!");
    EXPECT_EQ(requestedUnder("/patch/5/"), (std::vector<std::string>{"/patch/5/checksums.txt", "/patch/5/checksums.sig"}));
    EXPECT_EQ(repair.filesDone, 7);
    EXPECT_EQ(repair.bytesDone, repair.bytesTotal);
    EXPECT_EQ(program("Orvendal.ini"), "5");
}

TEST_F(InstallRun, DamagedFilesAreTheOnlyOnesDownloaded)
{
    ASSERT_TRUE(runOnce().result);
    const fs::path root = program_.path();
    // Same size, other bytes; one byte short; gone; a directory in its place.
    std::string corrupted = program("data/maps/deep/a.dat");
    corrupted[1000] ^= 0x55;
    writeFile(root / "data/maps/deep/a.dat", corrupted);
    fs::permissions(root / "data/maps/deep/a.dat", fs::perms::owner_read | fs::perms::owner_write);
    fs::resize_file(root / "system/Velquin.exe", fs::file_size(root / "system/Velquin.exe") - 1);
    fs::remove(root / "readme.txt");
    fs::remove(root / "tools/start.sh");
    fs::create_directory(root / "tools/start.sh");

    server_->clearRequests();
    Patcher patcher(environment());
    patcher.repairMode = true;
    RunOutcome outcome = runPatcher(patcher);

    std::vector<std::string> downloads = requestedUnder("/patch/5/files/");
    std::sort(downloads.begin(), downloads.end());
    const std::vector<std::string> damaged{"data/maps/deep/a.dat", "readme.txt", "system/Velquin.exe",
                                           "tools/start.sh"};
    std::vector<std::string> expected;
    for (const auto& name : damaged)
        expected.push_back("/patch/5/files/" + name + ".gz");
    EXPECT_EQ(downloads, expected);

    // Four downloaded; the directory cannot be unpacked over, a local failure.
    EXPECT_EQ(patcher.filesTotal, 4);
    EXPECT_EQ(patcher.filesDone, 3);
    EXPECT_EQ(patcher.bytesTotal, publishedGzipBytes(damaged));
    EXPECT_EQ(patcher.bytesDone, patcher.bytesTotal);
    EXPECT_EQ(outcome.state, PatcherState::LocalFilesFailed);
    EXPECT_EQ(outcome.message, L"The game was not updated and might not work properly:\nSome files had local issues. "
                               L"They might be in use or you don't have access to them.");
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0],
              L"Following files could not be updated:\n\ntools/start.sh (Error: failed to decompress)\n\n");
    EXPECT_TRUE(fs::exists(root / "tools/start.sh.gz"));
    EXPECT_EQ(program("Orvendal.ini"), "0");

    for (const char* name : {"data/maps/deep/a.dat", "readme.txt", "system/Velquin.exe"}) {
        auto it = std::find_if(gameFiles().begin(), gameFiles().end(), [&](auto& f) { return f.first == name; });
        EXPECT_EQ(program(name), it->second) << name;
    }
    // Replaced, the files keep the modes they had: a program stays startable.
    EXPECT_EQ(modeOf(root / "data/maps/deep/a.dat"), 0600u);
    EXPECT_EQ(modeOf(root / "system/Velquin.exe"), 0755u);
}

// What a run that died leaves behind is removed or used by the next one: the
// staging files go, the copies of files that are current go, a large copy cut
// short continues where it stopped (nginx answers the rest), and a small
// one is fetched whole, its record notwithstanding. (A version without chunk
// data: only there is a copy what a later run continues.) Afterwards the program
// directory holds the installed files and nothing else.
TEST_F(InstallRun, LeftoversOfARunThatDiedAreRemovedOrContinued)
{
    ASSERT_TRUE(runOnce().result);
    const fs::path root = program_.path();
    const std::vector<std::string> installed = listTree(root);
    // Version 6 changes a file into one too large to fetch again lightly, and a small one.
    const std::string large = "data/maps/deep/a.dat";
    const std::string small = "readme.txt";
    game_.write(large, randomBytes(static_cast<std::size_t>(smallestKeptBody) + 100000, 6));
    game_.write(small, "Read me, version 6\n");
    release(6, game_.path(), demoKey("first.key"), {"--no-chunks"});
    publishVersion(6, demoKey("first.key"));

    writeFile(root / "Orvendal.ini", "0");
    writeFile(root / "readme.txt.orvendal-new", "half a readme");
    writeFile(root / "readme.txt.orvendal-partial", "a third of a readme");
    writeFile(root / "Orvendal.ini.orvendal-new", "5");
    writeFile(root / "empty.dat.gz", "a copy of a file that is current");
    writeFile(root / "empty.dat.gz.orvendal-resume", "key\nvalidator\n");

    // Half of each copy arrived, with the record a transfer keeps: the listed
    // digest and the copy's Last-Modified. The published copy's size is returned.
    std::vector<std::string> list;
    std::istringstream listed(readFile(tree_.path() / "patch/6/checksums.txt"));
    for (std::string line; std::getline(listed, line);)
        list.push_back(line);
    auto cutShort = [&](const std::string& name) {
        const fs::path published = tree_.path() / "patch/6/files" / (name + ".gz");
        const std::string copy = readFile(published);
        writeFile(root / (name + ".gz"), copy.substr(0, copy.size() / 2));
        std::string digest;
        for (const std::string& line : list)
            if (line.rfind(name + "\t", 0) == 0)
                digest = line.substr(line.rfind('\t') + 1);
        EXPECT_EQ(digest.size(), 64u) << name;
        const std::time_t seconds =
            std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(fs::last_write_time(published)));
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&seconds));
        writeFile(root / (name + ".gz.orvendal-resume"), digest + "\n" + date + "\n");
        return static_cast<std::int64_t>(copy.size());
    };
    writeFile(root / large, "damaged");
    const std::int64_t largeCopy = cutShort(large);
    ASSERT_GE(largeCopy, smallestKeptBody);
    const std::int64_t smallCopy = cutShort(small);

    server_->clearRequests();
    RunOutcome outcome = runOnce();
    EXPECT_EQ(outcome.state, PatcherState::Finished);
    EXPECT_EQ(program(large), readFile(game_.path() / large));
    EXPECT_EQ(program(small), "Read me, version 6\n");
    EXPECT_EQ(listTree(root), installed);
    // Only the rest of the large copy was sent; the small one came whole.
    std::map<std::string, std::int64_t> sent;
    for (const ServedRequest& request : server_->requests())
        sent[request.path] += request.bodyBytes;
    EXPECT_EQ(sent["/patch/6/files/" + large + ".gz"], largeCopy - largeCopy / 2);
    EXPECT_EQ(sent["/patch/6/files/" + small + ".gz"], smallCopy);
}

// A copy of 8 MiB or more is unpacked while it arrives, and what was unpacked
// counts only once the copy verifies: a copy that does not leaves the
// installed file as it was and no staging file; one that does is installed
// byte for byte, replacing a program startable as before.
TEST_F(InstallRun, LargeCopiesUnpackedOnArrivalCountOnlyOnceVerified)
{
    ASSERT_TRUE(runOnce().result);
    const fs::path root = program_.path();
    // Incompressible, so that each copy is as large as its file.
    const auto large = static_cast<std::size_t>(smallestBodyUnpackedOnArrival);
    const std::string pak = randomBytes(large + 4096, 21);
    const std::string velquin = std::string("\x7f" "ELF") + randomBytes(large, 22);
    game_.write("data/big.pak", pak);
    game_.write("system/Velquin.exe", velquin);
    release(6, game_.path(), demoKey("first.key"));
    publishVersion(6, demoKey("first.key"));
    const fs::path copies = tree_.path() / "patch/6/files";
    for (const char* name : {"data/big.pak.gz", "system/Velquin.exe.gz"})
        ASSERT_GE(fs::file_size(copies / name), large) << name;

    // A real gzip copy in place of big.pak's, but not the one the list vouches for.
    const std::string listedPak = readFile(copies / "data/big.pak.gz");
    fs::copy_file(copies / "readme.txt.gz", copies / "data/big.pak.gz", fs::copy_options::overwrite_existing);
    RunOutcome failed = runOnce();
    EXPECT_EQ(failed.state, PatcherState::DownloadFailed);
    ASSERT_EQ(failed.reports.size(), 1u);
    EXPECT_EQ(failed.reports[0],
              L"Following files could not be updated:\n\ndata/big.pak (Error: verification failed)\n\n"
              L"\n\nThe update server sent a damaged file. Try again later.");
    EXPECT_FALSE(fs::exists(root / "data/big.pak"));
    EXPECT_FALSE(fs::exists(root / "data/big.pak.orvendal-new"));
    EXPECT_TRUE(program("system/Velquin.exe") == velquin);
    EXPECT_EQ(modeOf(root / "system/Velquin.exe"), 0755u);
    EXPECT_EQ(program("Orvendal.ini"), "0");

    writeFile(copies / "data/big.pak.gz", listedPak);
    RunOutcome outcome = runOnce();
    EXPECT_EQ(outcome.state, PatcherState::Finished);
    EXPECT_TRUE(program("data/big.pak") == pak);
    EXPECT_EQ(program("Orvendal.ini"), "6");
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".orvendal-"), std::string::npos) << entry.path();
        EXPECT_NE(entry.path().extension(), ".gz") << entry.path();
    }
}

// What the next version no longer lists goes once a run ends well: only
// what the record names, and never what the player keeps.
TEST_F(InstallRun, FilesANewVersionDropsGoAfterARunThatEndsWell)
{
    ASSERT_TRUE(runOnce().result);
    program_.write("data/maps/mine.txt", "mine");
    program_.write("readme.txt.gz", "left by an update that failed");

    // Version 6 drops readme.txt and data/maps/deep/a.dat and adds data/new.dat.
    TempDir next;
    for (const auto& [name, content] : gameFiles())
        if (name != "readme.txt" && name != "data/maps/deep/a.dat")
            next.write(name, content);
    next.write("data/new.dat", "new");
    release(6, next.path(), demoKey("first.key"));
    publishVersion(6, demoKey("first.key"));

    // A run that does not end well removes nothing: the copy of the new file is missing.
    fs::rename(tree_.path() / "patch/6/files/data/new.dat.gz", keys_.path() / "new.dat.gz");
    EXPECT_EQ(runOnce().state, PatcherState::DownloadFailed);
    EXPECT_EQ(program("readme.txt"), "Read me\n");
    EXPECT_TRUE(fs::exists(program_.path() / "data/maps/deep/a.dat"));
    fs::rename(keys_.path() / "new.dat.gz", tree_.path() / "patch/6/files/data/new.dat.gz");

    RunOutcome update = runOnce();
    ASSERT_EQ(update.state, PatcherState::Finished);
    EXPECT_EQ(update.message, L"All files have been successfully updated!");
    EXPECT_FALSE(fs::exists(program_.path() / "readme.txt"));
    EXPECT_FALSE(fs::exists(program_.path() / "readme.txt.gz"));
    // An emptied directory goes; one the player still uses stays.
    EXPECT_FALSE(fs::exists(program_.path() / "data/maps/deep"));
    EXPECT_EQ(program("data/maps/mine.txt"), "mine");
    EXPECT_EQ(program("data/new.dat"), "new");
    // The record names what version 6 lists, and nothing else.
    std::string record = program("unins.ini");
    EXPECT_EQ(record.find("readme.txt"), std::string::npos) << record;
    EXPECT_EQ(record.find("a.dat"), std::string::npos) << record;
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 6) << record;

    // Files the record does not name survive the uninstall, and so do their directories.
    program_.write("Orvendal.exe", "launcher");
    program_.write("saves/slot1.sav", "save");
    uninstall(program_.wide(), widePath(program_.path() / "Orvendal.exe"));
    std::vector<std::string> left;
    for (auto& entry : fs::recursive_directory_iterator(program_.path()))
        left.push_back(fs::relative(entry.path(), program_.path()).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Orvendal.exe", "data", "data/maps", "data/maps/mine.txt", "saves",
                                              "saves/slot1.sav"}));
}

// Record lines the list no longer names that must stay all the same.
TEST_F(InstallRun, DroppedFilesThatMustStayStayAndStayRecorded)
{
    ASSERT_TRUE(runOnce().result);
    TempDir outside;
    const fs::path kept = outside.write("kept.dat", "outside");
    fs::create_symlink(outside.path(), program_.path() / "linked");
    program_.write("Orvendal.exe", "the launcher");
    fs::create_directories(program_.path() / "busy.dat");
    program_.write("busy.dat/inside", "a directory where a file was");
    // Earlier lists named these; this one names none of them (one only in
    // another spelling).
    std::string record = program("unins.ini");
    for (const char* line : {"linked/kept.dat", "Orvendal.exe", "busy.dat", "data\\maps\\deep\\a.dat", "Orvendal.ini",
                             "unins.ini"})
        record += std::string(line) + "\n";
    program_.write("unins.ini", record);

    ASSERT_EQ(runOnce(true).state, PatcherState::Finished);
    // Elevated (the tests run as root): nothing is removed through a link
    // leading out of the program directory.
    EXPECT_EQ(readFile(kept), "outside");
    EXPECT_EQ(program("Orvendal.exe"), "the launcher");
    EXPECT_TRUE(fs::is_directory(program_.path() / "busy.dat"));
    EXPECT_EQ(program("data/maps/deep/a.dat"), patternBytes(300000, 2));
    EXPECT_EQ(program("Orvendal.ini"), "5");
    EXPECT_EQ(program("unins.ini"), record);
}

// A file the player edits (the deployment names it) is installed when it is
// missing and is otherwise the player's: not replaced, not removed.
TEST_F(InstallRun, PlayerFilesAreInstalledOnceAndThenLeftToThePlayer)
{
    game_.write("data/config.ini", "volume=5\n");
    release(5, game_.path(), demoKey("first.key"));
    publishVersion(5, demoKey("first.key"));
    auto runWithPlayerFile = [&](bool repair) {
        PatcherEnvironment environment = this->environment();
        environment.playerEditableFiles = {L"data\\config.ini"};
        Patcher patcher(environment);
        patcher.repairMode = repair;
        return runPatcher(patcher);
    };
    ASSERT_EQ(runWithPlayerFile(false).state, PatcherState::Finished);
    EXPECT_EQ(program("data/config.ini"), "volume=5\n");

    // The player's own settings survive a new version that ships others, a repair, and a version without the file.
    program_.write("data/config.ini", "volume=11\n");
    game_.write("data/config.ini", "volume=6\n");
    release(6, game_.path(), demoKey("first.key"));
    publishVersion(6, demoKey("first.key"));
    server_->clearRequests();
    ASSERT_EQ(runWithPlayerFile(false).state, PatcherState::Finished);
    ASSERT_EQ(runWithPlayerFile(true).state, PatcherState::Finished);
    EXPECT_TRUE(requestedUnder("/patch/6/files/").empty());
    EXPECT_EQ(program("data/config.ini"), "volume=11\n");
    fs::remove(game_.path() / "data/config.ini");
    release(7, game_.path(), demoKey("first.key"));
    publishVersion(7, demoKey("first.key"));
    ASSERT_EQ(runWithPlayerFile(false).state, PatcherState::Finished);
    EXPECT_EQ(program("data/config.ini"), "volume=11\n");
    uninstall(program_.wide(), widePath(program_.path() / "Orvendal.exe"), {L"data/config.ini"});
    EXPECT_EQ(program("data/config.ini"), "volume=11\n");

    // Missing again: installed again, as the game ships it.
    fs::remove(program_.path() / "data/config.ini");
    game_.write("data/config.ini", "volume=7\n");
    release(8, game_.path(), demoKey("first.key"));
    publishVersion(8, demoKey("first.key"));
    ASSERT_EQ(runWithPlayerFile(false).state, PatcherState::Finished);
    EXPECT_EQ(program("data/config.ini"), "volume=7\n");
}

class NewsRun : public InstallRun {
protected:
    void publishNews()
    {
        keys_.write("news.txt", "Big\nUpper\nLower\nhttps://example.invalid/\n");
        publish({"news", "--in", (keys_.path() / "news.txt").string(), "--out", tree_.path().string(), "--key",
                 demoKey("second.key").string()});
    }
};

TEST_F(NewsRun, SignedNewsIsFetchedOncePerProcessAndBranch)
{
    publishNews();
    Patcher patcher(environment());
    runPatcher(patcher);
    EXPECT_EQ(patcher.newsText.get(), L"Big\nUpper\nLower\nhttps://example.invalid/\n");
    patcher.repairMode = true;
    runPatcher(patcher);
    EXPECT_EQ(server_->requestCount("/patch/news.txt"), 1);
    EXPECT_EQ(server_->requestCount("/patch/news.sig"), 1);

    // A switch to another branch reads that branch's news, once; the way
    // back reads the first again.
    keys_.write("beta-news.txt", "Beta\nUpper\nLower\nhttps://example.invalid/beta\n");
    publish({"news", "--in", (keys_.path() / "beta-news.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("second.key").string(), "--channel", "beta"});
    release(3, game_.path(), demoKey("first.key"), {"--channel", "beta"});
    publishVersion(3, demoKey("first.key"), {"--channel", "beta"});
    program_.write("branch.txt", "beta\n");
    runPatcher(patcher);
    EXPECT_EQ(patcher.newsText.get(), L"Beta\nUpper\nLower\nhttps://example.invalid/beta\n");
    runPatcher(patcher);
    EXPECT_EQ(server_->requestCount("/patch/channels/beta/news.txt"), 1);
    program_.write("branch.txt", "\n");
    runPatcher(patcher);
    EXPECT_EQ(patcher.newsText.get(), L"Big\nUpper\nLower\nhttps://example.invalid/\n");
    EXPECT_EQ(server_->requestCount("/patch/news.txt"), 2);
}

// The branches a channel offers come with every run, from the channel the
// run reads; a channel that offers none, or a list that does not verify,
// offers nothing and shows no box.
TEST_F(InstallRun, BranchesOfTheChannelReadAreOfferedQuietly)
{
    Patcher without(environment());
    runPatcher(without);
    EXPECT_TRUE(without.branchList.empty());
    EXPECT_TRUE(boxes().empty());

    keys_.write("branches.txt", "\tLive\nbeta\tPublic t\xE9st\n");
    for (const char* channel : {"", "beta"}) {
        std::vector<std::string> words{"branches", "--in", (keys_.path() / "branches.txt").string(), "--out",
                                       tree_.path().string(), "--key", demoKey("first.key").string()};
        if (*channel)
            words.insert(words.end(), {"--channel", channel});
        publish(words);
    }
    release(3, game_.path(), demoKey("first.key"), {"--channel", "beta"});
    publishVersion(3, demoKey("first.key"), {"--channel", "beta"});
    // A branch has news of its own: without them its first run shows a box.
    publish({"news", "--in", (keys_.path() / "default-news.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("first.key").string(), "--channel", "beta"});
    tree_.write("patch/channels/beta/branches.txt", "\tLive\nbeta\tPublic test, not as signed\n");
    Patcher patcher(environment());
    runPatcher(patcher);
    EXPECT_EQ(patcher.branchList.get(), L"\tLive\nbeta\tPublic t\u00E9st\n");
    EXPECT_EQ(patcher.channelInUse.get(), L"");

    // The choice is read as each run starts: this run reads beta, whose
    // list does not verify.
    program_.write("branch.txt", "beta\n");
    runPatcher(patcher);
    EXPECT_EQ(patcher.channelInUse.get(), L"beta");
    EXPECT_TRUE(patcher.branchList.empty());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(NewsRun, Utf8NewsIsReadAsUtf8AndItsMarkIsSigned)
{
    keys_.write("news.txt", "F\xC3\xAAte\n\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\n"
                            "\xE6\x9D\xB1\xE4\xBA\xAC\nhttps://example.invalid/\n");
    publish({"news", "--in", (keys_.path() / "news.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("second.key").string(), "--utf8"});
    {
        Patcher patcher(environment());
        runPatcher(patcher);
        EXPECT_EQ(patcher.newsText.get(), L"F\u00EAte\n\u041D\u043E\u0432\u043E\u0441\u0442\u0438\n"
                                          L"\u6771\u4EAC\nhttps://example.invalid/\n");
    }

    // The mark is part of what is signed: without it the document is refused.
    const std::string signedNews = readFile(tree_.path() / "patch/news.txt");
    tree_.write("patch/news.txt", signedNews.substr(3));
    Patcher patcher(environment());
    runPatcher(patcher);
    EXPECT_TRUE(patcher.newsText.empty());
}

TEST_F(NewsRun, NewsThatDoesNotVerifyIsIgnoredAndAskedForAgain)
{
    publishNews();
    // Signed, but the document changed afterwards.
    tree_.write("patch/news.txt", "Big\nUpper\nLower\nhttps://attacker.invalid/\n");
    Patcher patcher(environment());
    RunOutcome first = runPatcher(patcher);
    EXPECT_EQ(first.state, PatcherState::Finished);
    EXPECT_TRUE(patcher.newsText.empty());
    runPatcher(patcher);
    EXPECT_TRUE(patcher.newsText.empty());
    // Each run asks once more past caches, never a third time.
    EXPECT_EQ(server_->requestCount("/patch/news.txt"), 4);
    EXPECT_EQ(server_->requestCount("/patch/news.sig"), 4);

    // Without a signature at all: the same, and the run goes on.
    fs::remove(tree_.path() / "patch/news.sig");
    RunOutcome unsigned_ = runPatcher(patcher);
    EXPECT_EQ(unsigned_.state, PatcherState::Finished);
    EXPECT_TRUE(patcher.newsText.empty());
}

// News in the player's language comes in place of news.txt, by region then
// language; a language the server has no news in costs one quiet request
// (no signature asked for, no box), and news in a language that does not
// verify gives way to news.txt. Channels have their own.
TEST_F(NewsRun, NewsInThePlayersLanguageComesFirst)
{
    publishNews();
    keys_.write("news.de.txt", "Gro\xC3\x9F\nOben\nUnten\nhttps://example.invalid/de\n");
    publish({"news", "--lang", "de", "--in", (keys_.path() / "news.de.txt").string(), "--out",
             tree_.path().string(), "--key", demoKey("second.key").string()});
    const std::string english = "Big\nUpper\nLower\nhttps://example.invalid/\n";
    const std::string german = "Gro\xC3\x9F\nOben\nUnten\nhttps://example.invalid/de\n";
    ASSERT_EQ(readFile(tree_.path() / "patch/news.de.txt"), "\xEF\xBB\xBF" + german);
    const struct {
        std::vector<std::string> languages;
        std::string shown;
        std::vector<std::string> missing; // asked for once, without signature
    } cases[] = {
        {{"de_AT", "de"}, german, {"de_AT"}},
        {{"de"}, german, {}},
        {{"fr_FR", "fr"}, english, {"fr_FR", "fr"}},
        {{}, english, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        server_->clearRequests();
        PatcherEnvironment environment = this->environment();
        environment.newsLanguages = c.languages;
        Patcher patcher(environment);
        EXPECT_EQ(runPatcher(patcher).state, PatcherState::Finished);
        EXPECT_EQ(platform::toUtf8(patcher.newsText.get()), c.shown);
        for (const std::string& language : c.missing) {
            EXPECT_EQ(server_->requestCount("/patch/news." + language + ".txt"), 1) << language;
            EXPECT_EQ(server_->requestCount("/patch/news." + language + ".sig"), 0) << language;
        }
        EXPECT_EQ(server_->requestCount("/patch/news.txt"), c.shown == english ? 1 : 0);
        EXPECT_TRUE(boxes().empty());
    }

    // Changed after it was signed: news.txt instead.
    tree_.write("patch/news.de.txt", "Big\nUpper\nLower\nhttps://attacker.invalid/\n");
    PatcherEnvironment environment = this->environment();
    environment.newsLanguages = {"de"};
    Patcher patcher(environment);
    EXPECT_EQ(runPatcher(patcher).state, PatcherState::Finished);
    EXPECT_EQ(platform::toUtf8(patcher.newsText.get()), english);
}

} // namespace
} // namespace orvendal::test
