// Runs that end badly: unusable version documents and file lists, downloads
// that fail or do not verify, and files the user's account cannot read or
// write (orvendal-run as the user nobody).

#include "update_server_fixture.h"

#include "patcher/install_record.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/small_file_system.h"
#include "support/stderr_capture.h"
#include "support/test_certificates.h"
#include "support/unprivileged.h"
#include "transfer/transfer_failure.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

const std::wstring notUpdated = L"The game was not updated and might not work properly:\n";

class FailedRun : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        game_.write("readme.txt", "Read me\n");
        game_.write("data/a.dat", patternBytes(50000, 3));
        game_.write("data/b.dat", patternBytes(60000, 4));
        game_.write("c.dat", "c");
        game_.write("d.dat", "dd");
        game_.write("e.dat", "eee");
        publishAll();
    }

    void publishAll()
    {
        release(5, game_.path(), demoKey("first.key"));
        publishVersion(5, demoKey("first.key"));
    }

    fs::path published(const std::string& relative) const { return tree_.path() / "patch" / relative; }
};

TEST_F(FailedRun, VersionDocumentMustBeFetchedAndSignedByABuiltInKey)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        PatcherState state;
        bool boxShown;
    };
    const Case cases[] = {
        {"document missing", [&] { fs::remove(published("latest.txt")); }, PatcherState::ServerUnreachable, true},
        {"signature missing", [&] { fs::remove(published("latest.sig")); }, PatcherState::ServerUnreachable, true},
        {"signed by a third key", [&] { publishVersion(5, thirdKey()); }, PatcherState::ServerUnreachable, false},
        {"signature of another document, on a host without signatures by digest",
         [&] {
             fs::copy_file(published("5/checksums.sig"), published("latest.sig"), fs::copy_options::overwrite_existing);
             fs::remove_all(published("signatures"));
         },
         PatcherState::ServerUnreachable, false},
        // The genuine document is taken by the signature under its digest.
        {"signature of another document beside the one under its digest",
         [&] { fs::copy_file(published("5/checksums.sig"), published("latest.sig"),
                             fs::copy_options::overwrite_existing); },
         PatcherState::Finished, false},
        {"signed by the second key", [&] { publishVersion(5, demoKey("second.key")); }, PatcherState::Finished,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishAll();
        c.spoil();
        program_.write("Orvendal.ini", "3");
        server_->clearRequests();
        const std::size_t boxesBefore = boxes().size();

        RunOutcome outcome = runOnce();
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(boxes().size() - boxesBefore, c.boxShown ? 1u : 0u);
        if (c.state == PatcherState::ServerUnreachable) {
            EXPECT_EQ(outcome.message, L"Could not connect to update server!");
            EXPECT_EQ(program("Orvendal.ini"), "3"); // ended before anything changed
            EXPECT_TRUE(requestedUnder("/patch/5/").empty());
            EXPECT_TRUE(requestedUnder("/patch/latest_launcher").empty());
            // A pair that arrived but did not verify is fetched once more past caches, never a third time.
            if (!c.boxShown) {
                EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 2);
                EXPECT_EQ(server_->requestCount("/patch/latest.sig"), 2);
            }
        } else {
            EXPECT_EQ(program("Orvendal.ini"), "5");
        }
    }
}

// Documents that do not wait for each other are fetched at once, but their
// boxes come as they did one after the other: the news before the version
// document, a document before its signature, which shows none when the
// document failed too; of the file list and its signature, each failure.
TEST_F(FailedRun, BoxesOfDocumentsFetchedAtOnceComeInTheirOldOrder)
{
    struct Case {
        const char* name;
        std::vector<const char*> missing;
        std::vector<const char*> boxes; // the path each box names, in order
        PatcherState state;
        bool slowNews = false; // the news document takes a second to arrive
    };
    const Case cases[] = {
        {"news and version document", {"news.txt", "latest.txt"}, {"/patch/news.txt", "/patch/latest.txt"},
         PatcherState::ServerUnreachable},
        {"news signature and version signature", {"news.sig", "latest.sig"}, {"/patch/news.sig", "/patch/latest.sig"},
         PatcherState::ServerUnreachable},
        {"the same with the news slow to arrive", {"news.sig", "latest.sig"}, {"/patch/news.sig", "/patch/latest.sig"},
         PatcherState::ServerUnreachable, true},
        {"news and its signature", {"news.sig", "news.txt"}, {"/patch/news.txt"}, PatcherState::Finished},
        {"version document and its signature", {"latest.sig", "latest.txt"}, {"/patch/latest.txt"},
         PatcherState::ServerUnreachable},
        {"file list and its signature", {"5/checksums.sig", "5/checksums.txt"},
         {"/patch/5/checksums.txt", "/patch/5/checksums.sig"}, PatcherState::PatchInfoFailed},
    };
    FaultServer faults;
    const fs::path kept = keys_.path() / "kept";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveWith(c.slowNews ? std::vector<ProxiedPath>{{"/patch/news.txt", faults.url("/drip?bytes=20&interval_ms=50")}}
                             : std::vector<ProxiedPath>{});
        publishAll();
        fs::remove_all(kept);
        fs::create_directories(kept);
        for (const char* path : c.missing)
            fs::copy_file(published(path), kept / fs::path(path).filename());
        for (const char* path : c.missing)
            fs::remove(published(path));
        program_.write("Orvendal.ini", "3");
        const std::size_t boxesBefore = boxes().size();

        RunOutcome outcome = runOnce();
        EXPECT_EQ(outcome.state, c.state);
        const std::vector<std::string> all = boxes();
        const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(boxesBefore), all.end());
        ASSERT_EQ(shown.size(), c.boxes.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_NE(shown[i].find(baseUrl() + c.boxes[i] + "\n"), std::string::npos) << shown[i];
        for (const char* path : c.missing)
            fs::copy_file(kept / fs::path(path).filename(), published(path), fs::copy_options::overwrite_existing);
    }
}

TEST_F(FailedRun, FileListMustBeFetchedVerifiedAndSafe)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::wstring reason;
    };
    const Case cases[] = {
        {"list missing", [&] { fs::remove(published("5/checksums.txt")); }, L"Loading patch info failed!"},
        {"signature missing", [&] { fs::remove(published("5/checksums.sig")); },
         L"Loading patch info certificate failed!"},
        {"signature of another document, on a host without signatures by digest",
         [&] {
             fs::copy_file(published("latest.sig"), published("5/checksums.sig"), fs::copy_options::overwrite_existing);
             fs::remove_all(published("signatures"));
         },
         L"Patch info certificate verification failed!"},
        {"signed list with a path leaving the program directory",
         [&] {
             std::string list = readFile(published("5/checksums.txt"));
             list += "../escaped.dat\t1\t21\t00000000\t" + std::string(64, 'a') + "\n";
             writeFile(published("5/checksums.txt"), list);
             sign(published("5/checksums.txt"), published("5/checksums.sig"), demoKey("first.key"));
             rebindLists(5, demoKey("first.key"));
         },
         L"Corrupted patch info file!"},
        {"signed list with an absolute path",
         [&] {
             std::string list = "/tmp/escaped.dat\t1\t21\t00000000\t" + std::string(64, 'a') + "\n";
             writeFile(published("5/checksums.txt"), list + readFile(published("5/checksums.txt")));
             sign(published("5/checksums.txt"), published("5/checksums.sig"), demoKey("first.key"));
             rebindLists(5, demoKey("first.key"));
         },
         L"Corrupted patch info file!"},
        // Updating readme.txt would download into readme.txt.gz and then delete it.
        {"signed list naming a path and its copy's name",
         [&] {
             std::string list = readFile(published("5/checksums.txt"));
             list += "readme.txt.gz\t3\t23\t00000000\t" + std::string(64, 'a') + "\n";
             writeFile(published("5/checksums.txt"), list);
             sign(published("5/checksums.txt"), published("5/checksums.sig"), demoKey("first.key"));
             rebindLists(5, demoKey("first.key"));
         },
         L"Corrupted patch info file!"},
    };
    const std::string name = program_.path().filename().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishAll();
        c.spoil();
        program_.write("Orvendal.ini", "3");
        fs::remove(program_.path() / "unins.ini");
        server_->clearRequests();

        RunOutcome outcome = runOnce();
        EXPECT_EQ(outcome.state, PatcherState::PatchInfoFailed);
        EXPECT_EQ(outcome.message, notUpdated + c.reason);
        EXPECT_EQ(program("Orvendal.ini"), "0"); // the old version no longer counts
        EXPECT_TRUE(requestedUnder("/patch/5/files/").empty());
        if (c.reason == L"Patch info certificate verification failed!") {
            EXPECT_EQ(server_->requestCount("/patch/5/checksums.txt"), 2);
            EXPECT_EQ(server_->requestCount("/patch/5/checksums.sig"), 2);
        }
        // Nothing was written anywhere but the two launcher files, inside or beside.
        std::vector<std::string> expected{name, name + "/Orvendal.ini"};
        if (c.reason == L"Corrupted patch info file!") {
            // The record is written from the (empty) parsed list: nothing unsafe enters it.
            expected.push_back(name + "/unins.ini");
            EXPECT_EQ(program("unins.ini"), "");
        }
        EXPECT_EQ(listTree(programParent_.path()), expected);
    }
}

TEST_F(FailedRun, MissingAndUnverifiedCopiesFailOnlyThemselves)
{
    fs::remove(published("5/files/data/a.dat.gz"));
    // A real gzip copy, but not the one the list vouches for.
    fs::copy_file(published("5/files/c.dat.gz"), published("5/files/readme.txt.gz"),
                  fs::copy_options::overwrite_existing);

    RunOutcome outcome = runOnce();
    EXPECT_EQ(outcome.state, PatcherState::DownloadFailed);
    EXPECT_EQ(outcome.message, notUpdated + L"Some files had download issues.");
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], L"Following files could not be updated:\n"
                                  L"\ndata/a.dat (Error: downloading unsuccessful)"
                                  L"\nreadme.txt (Error: verification failed)\n"
                                  L"\n\nThe update server sent a damaged file. Try again later.");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("HTTP: 404"), std::string::npos) << boxes()[0];

    for (const char* name : {"data/b.dat", "c.dat", "d.dat", "e.dat"})
        EXPECT_EQ(program(name), readFile(game_.path() / name)) << name;
    // The copy that failed verification goes, and nothing was unpacked from it.
    EXPECT_FALSE(fs::exists(program_.path() / "readme.txt.gz"));
    EXPECT_FALSE(fs::exists(program_.path() / "readme.txt.gz.orvendal-resume"));
    EXPECT_FALSE(fs::exists(program_.path() / "readme.txt"));
    EXPECT_EQ(program("Orvendal.ini"), "0");
}

// A disk that cannot hold the update is this computer's problem, and the
// player is told so before anything is downloaded, with the room it takes:
// not "download issues", and no box blaming the server.
TEST_F(FailedRun, AnUpdateTheDiskCannotHoldIsRefusedBeforeDownloading)
{
    // Room for the launcher's own two files, not for the game's 110 KiB.
    SmallFileSystem disk(64 * 1024, program_.path());
    Patcher patcher(environment());
    RunOutcome outcome = runPatcher(patcher);
    EXPECT_EQ(outcome.state, PatcherState::LocalFilesFailed);
    const std::wstring says = notUpdated + L"Not enough disk space to update the game. It needs ";
    EXPECT_EQ(outcome.message.rfind(says, 0), 0u) << platform::toUtf8(outcome.message);
    EXPECT_NE(outcome.message.find(L" KB are free: each file's download and its new version need room beside"),
              std::wstring::npos)
        << platform::toUtf8(outcome.message);
    EXPECT_TRUE(patcher.outOfSpace) << "a repair would be offered";
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(requestedUnder("/patch/5/files/").empty());
    EXPECT_EQ(listTree(program_.path()), (std::vector<std::string>{"Orvendal.ini", "unins.ini"}));
    EXPECT_EQ(program("Orvendal.ini"), "0");
}

// A disk that fills in the middle of an update (something else took the room
// the check saw): no file starts after that, each file is old or new, and
// the run leaves no copy or staging file to keep the disk full. Once there
// is room again, the next run completes the update.
TEST_F(FailedRun, ADiskThatFillsMidUpdateLeavesEveryFileOldOrNew)
{
    SmallFileSystem disk(4 * 1024 * 1024, program_.path());
    ASSERT_EQ(runOnce().state, PatcherState::Finished);
    const std::vector<std::string> names{"readme.txt", "data/a.dat", "data/b.dat", "c.dat", "d.dat", "e.dat"};
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    for (std::size_t i = 0; i < names.size(); ++i) {
        before[names[i]] = program(names[i]);
        after[names[i]] = patternBytes(i < 3 ? 400000 : 3000, 20 + static_cast<unsigned>(i));
        game_.write(names[i], after[names[i]]);
    }
    release(6, game_.path(), demoKey("first.key"));
    publishVersion(6, demoKey("first.key"));
    // Slow enough that the disk fills while copies arrive.
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 100 * 1024});

    std::atomic<bool> filled{false};
    std::atomic<bool> ended{false};
    std::thread filler([&] {
        while (!ended && !filled) {
            for (const std::string& name : listTree(program_.path()))
                if (name.ends_with(".gz") && !filled) {
                    disk.fill();
                    filled = true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Patcher patcher(environment());
    RunOutcome outcome = runPatcher(patcher);
    ended = true;
    filler.join();
    ASSERT_TRUE(filled);
    EXPECT_TRUE(patcher.outOfSpace) << "a repair would be offered";

    EXPECT_EQ(outcome.state, PatcherState::LocalFilesFailed);
    EXPECT_EQ(outcome.message, notUpdated + L"Not enough disk space to update the game.");
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_NE(outcome.reports[0].find(L"(Error: not enough disk space)"), std::wstring::npos)
        << platform::toUtf8(outcome.reports[0]);
    EXPECT_TRUE(boxes().empty());
    for (const std::string& name : names) {
        const std::string now = program(name);
        EXPECT_TRUE(now == before[name] || now == after[name]) << name << " is neither old nor new";
    }
    for (const std::string& name : listTree(program_.path()))
        EXPECT_TRUE(!name.ends_with(".gz") && !name.ends_with(".orvendal-new") && !name.ends_with(".orvendal-resume"))
            << name << " left behind";
    EXPECT_EQ(program("Orvendal.ini"), "0");

    fs::remove(disk.path() / "filler");
    EXPECT_EQ(runOnce().state, PatcherState::Finished);
    for (const std::string& name : names)
        EXPECT_TRUE(program(name) == after[name]) << name;
}

// A disk that fills while a large copy arrives keeps what was downloaded: the
// copy up to the full disk stays with its record, and the run leaves no
// staging file. Once room is freed for what is still missing, the next run
// is not refused, asks nginx only for the rest of the copy and completes
// the update.
TEST_F(FailedRun, ACopyAFullDiskCutShortIsContinuedOnceThereIsRoom)
{
    SmallFileSystem disk(12 * 1024 * 1024, program_.path());
    ASSERT_EQ(runOnce().state, PatcherState::Finished);
    const std::string large = randomBytes(3 * 1024 * 1024, 40);
    game_.write("data/large.pak", large);
    release(6, game_.path(), demoKey("first.key"), {"--no-chunks"});
    publishVersion(6, demoKey("first.key"));
    const std::int64_t copySize = static_cast<std::int64_t>(fs::file_size(published("6/files/data/large.pak.gz")));
    // Slow enough that the disk fills while the copy arrives.
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 1024 * 1024});

    const fs::path copy = program_.path() / "data/large.pak.gz";
    FillWhenFileReaches filler(disk, copy, 1024 * 1024);
    Patcher patcher(environment());
    RunOutcome outcome = runPatcher(patcher);
    filler.stop();
    ASSERT_TRUE(filler.filled());
    EXPECT_EQ(outcome.state, PatcherState::LocalFilesFailed);
    EXPECT_EQ(outcome.message, notUpdated + L"Not enough disk space to update the game.");
    EXPECT_TRUE(patcher.outOfSpace);
    EXPECT_TRUE(boxes().empty());
    ASSERT_TRUE(fs::exists(copy));
    const auto kept = static_cast<std::int64_t>(fs::file_size(copy));
    EXPECT_GE(kept, 1024 * 1024);
    EXPECT_LT(kept, copySize);
    EXPECT_TRUE(readFile(copy) == readFile(published("6/files/data/large.pak.gz")).substr(0, kept))
        << "the kept copy is not the start of the published one";
    EXPECT_TRUE(fs::exists(program_.path() / "data/large.pak.gz.orvendal-resume"));
    for (const std::string& name : listTree(program_.path()))
        EXPECT_FALSE(name.ends_with(".orvendal-new")) << name << " left behind";
    EXPECT_FALSE(fs::exists(program_.path() / "data/large.pak"));

    // Room is freed, but only as much as the rest of the copy and the new
    // file take: the space check counts what the kept copy holds already.
    fs::remove(disk.path() / "filler");
    const std::uintmax_t room = static_cast<std::uintmax_t>(copySize - kept) + large.size() + 256 * 1024;
    {
        std::ofstream filler(disk.path() / "filler", std::ios::binary);
        filler << std::string(fs::space(disk.path()).available - room, 'x');
    }
    ASSERT_LT(fs::space(disk.path()).available, static_cast<std::uintmax_t>(copySize) + large.size());
    server_->clearRequests();
    const RunOutcome retried = runOnce();
    EXPECT_EQ(retried.state, PatcherState::Finished) << platform::toUtf8(retried.message);
    EXPECT_TRUE(program("data/large.pak") == large);
    EXPECT_FALSE(fs::exists(copy));
    const std::vector<ServedRequest> requests = server_->requests();
    std::vector<ServedRequest> ofCopy;
    for (const ServedRequest& request : requests)
        if (request.path == "/patch/6/files/data/large.pak.gz")
            ofCopy.push_back(request);
    ASSERT_EQ(ofCopy.size(), 1u);
    EXPECT_EQ(ofCopy[0].status, 206);
    EXPECT_EQ(ofCopy[0].bodyBytes, copySize - kept);
}

TEST_F(FailedRun, DownloadFailuresAreListedOnlyWhenAsked)
{
    struct Case {
        const char* name;
        bool listDownloadFailures;
        bool localFailure;
        PatcherState state;
        std::size_t reports;
    };
    const Case cases[] = {
        {"download failure, first server", true, false, PatcherState::DownloadFailed, 1},
        {"download failure, a later server", false, false, PatcherState::DownloadFailed, 0},
        {"local failure, a later server", false, true, PatcherState::LocalFilesFailed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishAll();
        fs::remove(program_.path() / "Orvendal.ini");
        fs::remove_all(program_.path() / "c.dat");
        if (c.localFailure)
            fs::create_directory(program_.path() / "c.dat"); // cannot be unpacked over
        else
            fs::remove(published("5/files/c.dat.gz"));

        Patcher patcher(environment());
        RunOutcome outcome =
            answeringReports(patcher, [&] { return patcher.run(baseUrl(), c.listDownloadFailures); }, false);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.reports.size(), c.reports);
        EXPECT_FALSE(outcome.result);
    }
}

// "Continue anyways" after a file could not be checked: the run goes on and,
// when every other file updates, ends well and records the version, the
// unchecked file left as it was.
TEST_F(FailedRun, UncheckedFileAnsweredContinueThenTheUpdateSucceeds)
{
    ASSERT_TRUE(runOnce().result);
    fs::permissions(program_.path() / "readme.txt", fs::perms::none);
    writeFile(program_.path() / "c.dat", "damaged");
    program_.write("Orvendal.ini", "4");

    Patcher patcher(environment());
    FileOverrideDropped asAUser;
    RunOutcome outcome = runPatcher(patcher, true);
    EXPECT_EQ(outcome.reports, (std::vector<std::wstring>{L"Following files could not be checked:\n"
                                                          L"\nreadme.txt (Error: failed to open for checking)\n\n"}));
    EXPECT_EQ(outcome.state, PatcherState::Finished);
    EXPECT_EQ(outcome.message, L"All files have been successfully updated!");
    EXPECT_EQ(program("c.dat"), "c");
    EXPECT_EQ(program("Orvendal.ini"), "5");
}

// A copy that is longer than the list says, up to one the server streams
// without end, fails like any download as soon as it grows past the listed
// size; nothing of it stays, and only the first such failure shows a box.
// Each download is limited to its listed size: the box and the log name both
// limits. That a download never writes past its limit the transfer's own test
// shows with the system's file size limit (which here would also stop the
// run's other writes).
TEST_F(FailedRun, CopiesLongerThanListedAreCutOffAtTheirSize)
{
    FaultServer faults;
    serveWith({{"/patch/5/files/data/b.dat.gz", faults.url("/endless")}});
    // Still a valid gzip stream, with bytes after its end.
    const std::int64_t listedA = static_cast<std::int64_t>(fs::file_size(published("5/files/data/a.dat.gz")));
    writeFile(published("5/files/data/a.dat.gz"), readFile(published("5/files/data/a.dat.gz")) + "trailing");
    const std::int64_t listedB = static_cast<std::int64_t>(fs::file_size(published("5/files/data/b.dat.gz")));

    StderrCapture log;
    const auto started = std::chrono::steady_clock::now();
    RunOutcome outcome = runOnce();
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string logged = log.text();

    EXPECT_LT(took, std::chrono::seconds(30));
    // Every failure is logged once, the one with the box too.
    for (const std::int64_t listed : {listedA, listedB}) {
        const std::string limited = overLimitMessage(listed);
        int count = 0;
        for (auto at = logged.find(limited); at != std::string::npos; at = logged.find(limited, at + 1))
            ++count;
        EXPECT_EQ(count, 1) << listed << " in\n" << logged;
    }
    EXPECT_EQ(outcome.state, PatcherState::DownloadFailed);
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], L"Following files could not be updated:\n"
                                  L"\ndata/a.dat (Error: downloading unsuccessful)"
                                  L"\ndata/b.dat (Error: downloading unsuccessful)\n");
    EXPECT_FALSE(fs::exists(program_.path() / "data/a.dat.gz"));
    EXPECT_FALSE(fs::exists(program_.path() / "data/b.dat.gz"));
    EXPECT_FALSE(fs::exists(program_.path() / "data/a.dat"));
    EXPECT_FALSE(fs::exists(program_.path() / "data/b.dat"));
    EXPECT_EQ(program("readme.txt"), "Read me\n");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].find(overLimitMessage(listedA)) != std::string::npos ||
                boxes()[0].find(overLimitMessage(listedB)) != std::string::npos)
        << boxes()[0];
}

TEST_F(FailedRun, ReportNamesThreeFilesAndCountsTheRest)
{
    for (const char* name : {"c.dat", "d.dat", "data/a.dat", "data/b.dat", "e.dat"})
        fs::remove(published("5/files/" + std::string(name) + ".gz"));
    RunOutcome outcome = runOnce();
    ASSERT_EQ(outcome.reports.size(), 1u);
    const std::wstring& report = outcome.reports[0];
    EXPECT_EQ(report.rfind(L"Following files could not be updated:\n\n", 0), 0u) << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), L'\n'), 6);
    EXPECT_EQ(std::count(report.begin(), report.end(), L'(') , 3);
    const std::wstring remainder = L"\n\n... and 2 more.";
    EXPECT_EQ(report.substr(report.size() - remainder.size()), remainder);
    EXPECT_EQ(program("readme.txt"), "Read me\n");
}

TEST_F(FailedRun, ThreadMainTriesTheNextServerOnlyForRemoteFailures)
{
    struct Case {
        const char* name;
        std::function<void()> spoil;
        PatcherState state;
        int versionRequests;
    };
    const Case cases[] = {
        {"first server serves", [] {}, PatcherState::Finished, 1},
        {"no server serves", [&] { fs::remove(published("latest.txt")); }, PatcherState::ServerUnreachable, 2},
        {"local failure", [&] { fs::create_directories(program_.path() / "c.dat"); }, PatcherState::LocalFilesFailed,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publishAll();
        fs::remove_all(program_.path() / "c.dat");
        fs::remove(program_.path() / "Orvendal.ini");
        c.spoil();
        server_->clearRequests();

        Patcher patcher(twoServers(environment(), server_->port()));
        RunOutcome outcome = answeringReports(patcher, [&] { patcher.threadMain(); return true; }, false);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(server_->requestCount("/patch/latest.txt"), c.versionRequests);
    }
}

TEST_F(FailedRun, AnAnswerToStopEndsTheAttemptsOnEveryServer)
{
    // A file the run cannot open, as for a user without the rights to it.
    ASSERT_TRUE(runOnce().result);
    fs::permissions(program_.path() / "readme.txt", fs::perms::none);
    struct Case {
        bool answerContinue;
        int versionRequests;
        std::size_t reports;
        std::wstring message;
    };
    const Case cases[] = {
        // "Try again": the window waits for this thread to end before it starts the repair.
        {false, 1, 1, notUpdated + L"Some local files could not be checked!"},
        {true, 2, 2, notUpdated + L"No local files to update, but some could not be checked!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerContinue ? "continue" : "stop");
        program_.write("Orvendal.ini", "0");
        server_->clearRequests();
        Patcher patcher(twoServers(environment(), server_->port()));
        FileOverrideDropped asAUser;
        RunOutcome outcome = answeringReports(patcher, [&] { patcher.threadMain(); return true; }, c.answerContinue);
        EXPECT_EQ(outcome.state, PatcherState::CheckFailed);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.reports.size(), c.reports);
        EXPECT_EQ(server_->requestCount("/patch/latest.txt"), c.versionRequests);
    }
}

// The player closed the window in the middle of a download: the run ends
// at once, quietly, on this server alone, and the next start checks everything.
TEST_F(FailedRun, AStopRequestEndsTheRunWithoutBoxOrReport)
{
    FaultServer faults;
    serveWith({{"/patch/5/files/data/b.dat.gz", faults.url("/stall?seconds=60")}});
    Patcher patcher(twoServers(environment(), server_->port()));
    std::thread run([&] { patcher.threadMain(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (patcher.state != PatcherState::UpdatingFiles && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto stopped = std::chrono::steady_clock::now();
    patcher.stopRequested = true;
    run.join();
    // The stall would hold the run for a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30));
    EXPECT_EQ(patcher.state, PatcherState::LocalFilesFailed);
    EXPECT_EQ(patcher.statusMessage.get(), L"Update stopped.");
    EXPECT_FALSE(patcher.reportPending);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(server_->requestCount("/patch/latest.txt"), 1);
    EXPECT_EQ(program("Orvendal.ini"), "0");
}

TEST_F(FailedRun, NoEndOfARunShowsBetweenTwoServers)
{
    // Every attempt shows error boxes (no news, no version document); each
    // box notes what a window polling the state would see at that moment.
    fs::remove(published("news.txt"));
    fs::remove(published("latest.txt"));
    std::vector<PatcherState> seen;
    Patcher patcher(twoServers(environment(), server_->port()));
    platform::setMessageBoxPresenter(
        [&](const std::string&, const std::string&, platform::MessageBoxIcon) { seen.push_back(patcher.state); });

    patcher.threadMain();
    ASSERT_EQ(seen.size(), 4u); // news and version document, on each server
    for (PatcherState state : seen)
        EXPECT_FALSE(runHasEnded(state)) << static_cast<int>(state);
    EXPECT_EQ(patcher.state, PatcherState::ServerUnreachable);
    EXPECT_EQ(patcher.statusMessage.get(), L"Could not connect to update server!");
}

// Opening a FIFO waits for its other end for ever: a run that opened one at a
// listed path (or where a download goes) would never end.
TEST_F(FailedRun, SpecialFilesAreReportedAndNeverOpened)
{
    ASSERT_TRUE(runOnce().result);
    const fs::path root = program_.path();
    fs::remove(root / "readme.txt");
    ASSERT_EQ(::mkfifo((root / "readme.txt").c_str(), 0644), 0);
    writeFile(root / "c.dat", "damaged");
    ASSERT_EQ(::mkfifo((root / "c.dat.gz").c_str(), 0644), 0);

    std::string output;
    const int code = runCommand({"timeout", "60", buildTool("tools/run/orvendal-run").string(), "--dir", root.string(),
                                 "--server", baseUrl(), "--key", demoKey("first.pem").string(), "--ca",
                                 TestCertificates::get().demoCaCertificate().string(), "--repair", "--answer",
                                 "continue"},
                                &output);
    EXPECT_EQ(code, 12) << output; // 124: timed out
    EXPECT_NE(output.find("Following files could not be checked:\n\nreadme.txt (Error: failed to open for checking)\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Following files could not be updated:\n\nc.dat (Error: downloading unsuccessful)\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(fs::status(root / "readme.txt").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(root / "c.dat.gz").type(), fs::file_type::fifo);
}

// The tests run as root, like the launcher's retry as administrator: links
// that lead out of the program directory are not written through, links that
// stay inside are.
TEST_F(FailedRun, ElevatedRunsDoNotWriteThroughLinksLeadingOutside)
{
    ASSERT_TRUE(runOnce().result);
    TempDir outside;
    outside.write("secret.txt", "system file");
    outside.write("data/a.dat", "other disk");
    outside.write("settings.ini", "keep");
    const fs::path root = program_.path();
    auto relink = [&](const char* name, const fs::path& target) {
        fs::remove_all(root / name);
        fs::create_symlink(target, root / name);
    };
    relink("readme.txt", outside.path() / "secret.txt");
    relink("data", outside.path() / "data");
    relink("Orvendal.ini", outside.path() / "settings.ini");
    // Inside the program directory, a link is followed as always.
    program_.write("store/c.dat", "damaged");
    relink("c.dat", "store/c.dat");
    const std::vector<std::string> outsideBefore = listTree(outside.path());
    server_->clearRequests();

    Patcher patcher(environment());
    patcher.repairMode = true;
    RunOutcome outcome = runPatcher(patcher);
    EXPECT_EQ(outcome.state, PatcherState::LocalFilesFailed);
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], L"Following files could not be updated:\n"
                                  L"\ndata/a.dat (Error: failed to decompress)"
                                  L"\ndata/b.dat (Error: failed to decompress)"
                                  L"\nreadme.txt (Error: failed to decompress)");
    // Nothing was fetched for them, and nothing outside changed.
    EXPECT_EQ(requestedUnder("/patch/5/files/"), (std::vector<std::string>{"/patch/5/files/c.dat.gz"}));
    EXPECT_EQ(listTree(outside.path()), outsideBefore);
    EXPECT_EQ(readFile(outside.path() / "secret.txt"), "system file");
    EXPECT_EQ(readFile(outside.path() / "data/a.dat"), "other disk");
    EXPECT_EQ(readFile(outside.path() / "settings.ini"), "keep");
    EXPECT_EQ(readFile(root / "store/c.dat"), "c");
    EXPECT_TRUE(fs::is_symlink(root / "c.dat"));

    // Uninstall removes the links themselves, never what they lead to, and
    // skips what lies behind the directory link.
    uninstall(program_.wide(), widePath(program_.path() / "Orvendal.exe"));
    EXPECT_EQ(listTree(outside.path()), outsideBefore);
    EXPECT_EQ(readFile(outside.path() / "data/a.dat"), "other disk");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "readme.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "c.dat")));
    EXPECT_TRUE(fs::is_symlink(root / "data"));
}

// What an interrupted update leaves beside a file, and the staging name of
// the settings file, are names no one else has a use for. Elevated (the
// tests run as root, which the launcher takes for elevated), a link planted
// at one of them that leads out of the program directory (or nowhere)
// blocks nothing: it goes itself, the update goes on and nothing outside is
// touched.
TEST_F(FailedRun, ElevatedRunsRemoveLinksLeadingOutAtTheLaunchersOwnNames)
{
    ASSERT_TRUE(runOnce().result);
    TempDir outside;
    const fs::path target = outside.write("system.dat", "system file");
    const fs::path root = program_.path();
    const struct {
        const char* name;
        fs::path leadsTo;
    } cases[] = {
        {"data/a.dat.gz", target},
        {"data/a.dat.gz", outside.path() / "missing.dat"},
        {"data/a.dat.gz.orvendal-resume", target},
        {"data/a.dat.orvendal-new", target},
        {"data/a.dat.orvendal-partial", target},
        {"Orvendal.ini.orvendal-new", target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.leadsTo.filename().string());
        writeFile(root / "data/a.dat", "damaged");
        program_.write("Orvendal.ini", "3");
        fs::remove(root / "unins.ini");
        for (const auto& other : cases)
            fs::remove(root / other.name);
        fs::create_symlink(c.leadsTo, root / c.name);

        const RunOutcome outcome = runOnce();
        EXPECT_EQ(outcome.state, PatcherState::Finished) << utf8Of(outcome.message);
        EXPECT_TRUE(outcome.reports.empty());
        EXPECT_TRUE(program("data/a.dat") == readFile(game_.path() / "data/a.dat")) << "data/a.dat not updated";
        EXPECT_EQ(program("Orvendal.ini"), "5");
        EXPECT_NE(program("unins.ini").find("data/a.dat\n"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / c.name)));
        EXPECT_EQ(listTree(outside.path()), std::vector<std::string>{"system.dat"});
        EXPECT_EQ(readFile(target), "system file");
        EXPECT_EQ(runOnce().message, L"Latest version already installed!");
    }
}

// orvendal-run as the user nobody, on an installation nobody owns except for
// one file it cannot read and one it cannot overwrite.
class UnprivilegedRun : public FailedRun {
protected:
    void SetUp() override
    {
        FailedRun::SetUp();
        ASSERT_TRUE(runOnce().result);
        // The build directory may be out of nobody's reach (under /root, say):
        // nobody runs a copy of the tool with copies of the public files.
        const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(tool_.path(), readable);
        for (const fs::path& file : {buildTool("tools/run/orvendal-run"), demoKey("first.pem"), demoKey("second.pem"),
                                     TestCertificates::get().demoCaCertificate()}) {
            fs::copy_file(file, tool_.path() / file.filename());
            fs::permissions(tool_.path() / file.filename(), readable);
        }
    }

    // readme.txt readable by root only; data/a.dat damaged and read-only to nobody.
    void prepare(bool unreadable, bool unwritable)
    {
        const fs::path root = program_.path();
        ASSERT_EQ(runCommand({"chown", "-R", "nobody:nogroup", root.string()}), 0);
        const fs::perms searchable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(programParent_.path(), searchable);
        fs::permissions(root, searchable);
        writeFile(root / "data/a.dat", unwritable ? patternBytes(50000, 99) : readFile(game_.path() / "data/a.dat"));
        fs::remove(root / "data/a.dat.gz");
        if (unreadable) {
            ASSERT_EQ(::chown((root / "readme.txt").c_str(), 0, 0), 0);
            fs::permissions(root / "readme.txt", fs::perms::owner_read | fs::perms::owner_write);
        }
        if (unwritable) {
            ASSERT_EQ(::chown((root / "data/a.dat").c_str(), 0, 0), 0);
            fs::permissions(root / "data/a.dat", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::others_read);
        }
    }

    int runAsNobody(const std::string& answer, std::string* output)
    {
        const fs::path& tools = tool_.path();
        return runCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           (tools / "orvendal-run").string(), "--dir", program_.path().string(), "--server", baseUrl(),
                           "--key", (tools / "first.pem").string(), "--key", (tools / "second.pem").string(), "--ca",
                           (tools / "ca.pem").string(), "--repair", "--answer", answer},
                          output);
    }

    TempDir tool_;
};

TEST_F(UnprivilegedRun, FilesThatCannotBeReadOrWrittenAreReported)
{
    const std::string checkedReport = "Following files could not be checked:\n\n"
                                      "readme.txt (Error: failed to open for checking)\n\n\n";
    const std::string updatedReport = "Following files could not be updated:\n\n"
                                      "data/a.dat (Error: failed to decompress)\n\n\n";
    const std::string notUpdatedLine = "The game was not updated and might not work properly:\\n";
    struct Case {
        bool unreadable;
        bool unwritable;
        const char* answer;
        int exitCode;
        std::string lastLine;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {true, false, "stop", 10, notUpdatedLine + "Some local files could not be checked!", {checkedReport}},
        {true, false, "continue", 10, notUpdatedLine + "No local files to update, but some could not be checked!",
         {checkedReport}},
        {true, true, "stop", 10, notUpdatedLine + "Some local files could not be checked!", {checkedReport}},
        {true, true, "continue", 12,
         notUpdatedLine + "Some files had local issues. They might be in use or you don't have access to them.",
         {checkedReport, updatedReport}},
        {false, true, "stop", 12,
         notUpdatedLine + "Some files had local issues. They might be in use or you don't have access to them.",
         {updatedReport}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unreadable ? "unreadable " : "") + (c.unwritable ? "unwritable " : "") + c.answer);
        prepare(c.unreadable, c.unwritable);
        const std::string damaged = program("data/a.dat");
        std::string output;
        EXPECT_EQ(runAsNobody(c.answer, &output), c.exitCode) << output;
        for (const std::string& report : c.reports)
            EXPECT_NE(output.find(report), std::string::npos) << output;
        EXPECT_NE(output.find("\n" + c.lastLine + "\n"), std::string::npos) << output;
        // Neither file was changed; the unwritable one's copy stays after a failed unpack.
        EXPECT_EQ(program("readme.txt"), "Read me\n");
        EXPECT_EQ(program("data/a.dat"), damaged);
        EXPECT_EQ(fs::exists(program_.path() / "data/a.dat.gz"), c.exitCode == 12);
    }
}

// Players move large data folders to other disks with links; as an ordinary
// user the launcher keeps writing through them.
TEST_F(UnprivilegedRun, AnOrdinaryUserFollowsLinksWhereverTheyLead)
{
    prepare(false, false);
    TempDir outside;
    const fs::path moved = outside.write("a.dat", "moved to another disk, then damaged");
    ASSERT_EQ(runCommand({"chown", "-R", "nobody:nogroup", outside.path().string()}), 0);
    const fs::path link = program_.path() / "data/a.dat";
    fs::remove(link);
    fs::create_symlink(moved, link);
    ASSERT_EQ(runCommand({"chown", "-h", "nobody:nogroup", link.string()}), 0);

    std::string output;
    EXPECT_EQ(runAsNobody("stop", &output), 0) << output;
    EXPECT_EQ(readFile(moved), readFile(game_.path() / "data/a.dat"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(listTree(outside.path()), std::vector<std::string>{"a.dat"});
}

} // namespace
} // namespace orvendal::test
