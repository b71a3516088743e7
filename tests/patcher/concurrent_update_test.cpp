// Updating several files at once: the same entries, report, counts and files
// as one after another, connections reused for the whole run, and one box for
// a phase however many downloads fail.

#include "update_server_fixture.h"

#include "patcher/failed_files_report.h"
#include "settings/paths.h"
#include "platform/message_box.h"
#include "support/child_process.h"
#include "support/delay_proxy.h"
#include "support/test_certificates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Requests in an order that does not depend on which transfer came first.
std::vector<std::string> sorted(std::vector<std::string> requests)
{
    std::sort(requests.begin(), requests.end());
    return requests;
}

struct EntryState {
    std::string path;
    bool needsUpdate;
    bool failed;
    std::wstring errorText;
    bool operator==(const EntryState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntryState& entry)
{
    return out << entry.path << (entry.needsUpdate ? " marked" : "") << (entry.failed ? " failed: " : "")
               << std::string(entry.errorText.begin(), entry.errorText.end());
}

// Every file under `root` with its content.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        files[relative] = entry.is_directory() ? "<dir>" : readFile(entry.path());
    }
    return files;
}

class ConcurrentUpdate : public UpdateServerFixture {
protected:
    static constexpr int fileCount = 120;

    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        for (int i = 0; i < fileCount; ++i)
            game_.write(name(i), patternBytes(static_cast<std::size_t>((i * 7919) % 30000), static_cast<unsigned>(i)));
        release(5, game_.path(), demoKey("first.key"));
        publishVersion(5, demoKey("first.key"));
    }

    static std::string name(int i)
    {
        std::ostringstream text;
        text << "pack" << i % 4 << "/file" << (i < 10 ? "00" : i < 100 ? "0" : "") << i << ".dat";
        return text.str();
    }

    fs::path published(const std::string& relative) const { return tree_.path() / "patch/5" / relative; }

    // The list's lines, in order.
    std::vector<std::string> listLines() const
    {
        std::vector<std::string> lines;
        std::istringstream list(readFile(published("checksums.txt")));
        for (std::string line; std::getline(list, line);)
            lines.push_back(line);
        return lines;
    }

    void writeList(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        writeFile(published("checksums.txt"), text);
        sign(published("checksums.txt"), published("checksums.sig"), demoKey("first.key"));
        rebindLists(5, demoKey("first.key"));
    }

    static std::string pathOf(const std::string& line) { return line.substr(0, line.find('\t')); }
    // `line` listing `path` instead: the same size and checksums, so the
    // server needs a copy of the line's file under the new path.
    static std::string withPath(const std::string& line, const std::string& path)
    {
        return path + line.substr(line.find('\t'));
    }
    // Publishes `line`'s copy again as the copy of `path`.
    void copyAs(const std::string& line, const std::string& path)
    {
        fs::create_directories(published("files/" + path).parent_path());
        fs::copy_file(published("files/" + pathOf(line) + ".gz"), published("files/" + path + ".gz"));
    }

    // The list with every kind of failure mixed in, and entries that touch
    // the same paths; returns its lines, not yet written.
    std::vector<std::string> mixedList()
    {
        std::vector<std::string> lines = listLines();
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(fileCount));
        // Missing on the server, damaged (same size), longer than listed.
        for (int i : {10, 50, 90, 119})
            fs::remove(published("files/" + pathOf(lines[static_cast<std::size_t>(i)]) + ".gz"));
        for (int i : {20, 70}) {
            std::string copy = readFile(published("files/" + pathOf(lines[static_cast<std::size_t>(i)]) + ".gz"));
            copy[copy.size() / 2] ^= 0x20;
            writeFile(published("files/" + pathOf(lines[static_cast<std::size_t>(i)]) + ".gz"), copy);
        }
        {
            const fs::path longer = published("files/" + pathOf(lines[4]) + ".gz");
            writeFile(longer, readFile(longer) + "and more");
        }
        // "x" and then "x/y": one at a time, the second cannot put a directory
        // where the first put a file. And one file listed three times.
        copyAs(lines[5], "x");
        copyAs(lines[6], "x/y");
        lines.insert(lines.begin() + 40, {withPath(lines[5], "x"), withPath(lines[6], "x/y")});
        lines.insert(lines.begin() + 60, {lines[3], lines[3]});
        return lines;
    }

    PatcherEnvironment environmentFor(const TempDir& program, int concurrency) const
    {
        PatcherEnvironment environment = this->environment();
        environment.programDirectory = program.wide();
        environment.launcherPath = program.wide() + L"/Orvendal.exe";
        environment.fileUpdateConcurrency = concurrency;
        return environment;
    }
};

// A list with every kind of failure mixed in, and entries that touch the same
// paths: with eight files at once the entries, counts, report and installed
// files are those of one file at a time, and one at a time asks for the
// copies in list order.
TEST_F(ConcurrentUpdate, SameOutcomeAsOneAtATime)
{
    const std::vector<std::string> lines = mixedList();
    writeList(lines);

    struct Outcome {
        std::vector<EntryState> entries;
        FileUpdateCounts counts;
        std::int32_t filesDone, filesTotal, bytesDone, bytesTotal;
        std::size_t boxes;
        std::vector<std::string> requests;
        std::map<std::string, std::string> files;
        RunOutcome run;
        std::map<std::string, std::string> filesAfterRun;
    };
    const std::string list = readFile(published("checksums.txt"));
    auto updateWith = [&](int concurrency) {
        Outcome outcome;
        // The phases one by one, to see the entries.
        TempDir program;
        fs::create_directories(program.path() / pathOf(lines[100])); // cannot be unpacked over
        PatcherEnvironment environment = environmentFor(program, concurrency);
        TransferSession session;
        environment.transfer.session = &session;
        Patcher patcher(environment);
        auto entries = patcher.parsePatchInfo(list);
        LocalCheckCounts check = patcher.checkLocalFiles(program.wide(), entries);
        server_->clearRequests();
        const std::size_t boxesBefore = boxes().size();
        patcher.currentFile.set(L"");

        // Meanwhile the window's view only ever moves forward through the list.
        std::atomic<bool> done{false};
        std::vector<std::wstring> shown;
        std::vector<std::int32_t> finished;
        std::thread window([&] {
            while (!done) {
                shown.push_back(patcher.currentFile.get());
                finished.push_back(patcher.filesDone);
                std::this_thread::sleep_for(200us);
            }
        });
        outcome.counts = patcher.updateFiles(program.wide(), baseUrl() + "/patch/5", entries, check.updateCount,
                                             check.updateBytes);
        done = true;
        window.join();
        std::size_t at = 0;
        for (const std::wstring& file : shown) {
            if (file.empty())
                continue;
            while (at < entries.size() && toWide(entries[at].path) != file)
                ++at;
            EXPECT_LT(at, entries.size()) << "the window went back to an earlier file";
        }
        EXPECT_TRUE(std::is_sorted(finished.begin(), finished.end()));

        for (const PatchFileEntry& entry : entries)
            outcome.entries.push_back({entry.path, entry.needsUpdate, entry.failed, entry.errorText});
        outcome.filesDone = patcher.filesDone;
        outcome.filesTotal = patcher.filesTotal;
        outcome.bytesDone = patcher.bytesDone;
        outcome.bytesTotal = patcher.bytesTotal;
        outcome.boxes = boxes().size() - boxesBefore;
        outcome.requests = requestedUnder("/patch/5/files/");
        outcome.files = snapshot(program.path());

        // The whole run, to see its report and result.
        TempDir again;
        fs::create_directories(again.path() / pathOf(lines[100]));
        Patcher runner(environmentFor(again, concurrency));
        outcome.run = runPatcher(runner, true);
        outcome.filesAfterRun = snapshot(again.path());
        return outcome;
    };

    const Outcome one = updateWith(1);
    const Outcome eight = updateWith(8);

    // One at a time is the list order, every marked entry once (but x/y,
    // whose copy has nowhere to go).
    std::vector<std::string> inListOrder;
    for (const EntryState& entry : one.entries)
        if (entry.needsUpdate && entry.path != "x/y")
            inListOrder.push_back("/patch/5/files/" + entry.path + ".gz");
    EXPECT_EQ(one.requests.size(), inListOrder.size());
    for (std::size_t i = 0; i < std::min(one.requests.size(), inListOrder.size()); ++i)
        ASSERT_EQ(one.requests[i], inListOrder[i]) << "request " << i;

    // What went wrong, for whom, in which class.
    auto failedWith = [&](const Outcome& outcome, const std::wstring& why) {
        int n = 0;
        for (const EntryState& entry : outcome.entries)
            n += entry.failed && entry.errorText == why ? 1 : 0;
        return n;
    };
    EXPECT_GE(failedWith(one, L"downloading unsuccessful"), 5); // four missing, one longer
    EXPECT_EQ(failedWith(one, L"verification failed"), 2);
    // The directory in place of a file, and x/y, which has no place (refused
    // before its download when elevated, as tests run, else at the download).
    EXPECT_EQ(failedWith(one, L"failed to decompress") + failedWith(one, L"downloading unsuccessful"), 7);
    EXPECT_EQ(one.counts.failedCount, 9);
    EXPECT_EQ(one.counts.localFailureCount, 2); // x/y and the directory
    EXPECT_EQ(one.filesDone, fileCount + 4 - 9);
    EXPECT_EQ(one.boxes, 1u);
    EXPECT_EQ(one.run.state, PatcherState::LocalFilesFailed);

    // Eight at once: the same in every respect but the order of requests.
    EXPECT_EQ(eight.entries, one.entries);
    EXPECT_EQ(eight.counts.failedCount, one.counts.failedCount);
    EXPECT_EQ(eight.counts.localFailureCount, one.counts.localFailureCount);
    EXPECT_EQ(eight.filesDone, one.filesDone);
    EXPECT_EQ(eight.filesTotal, one.filesTotal);
    EXPECT_EQ(eight.bytesTotal, one.bytesTotal);
    EXPECT_EQ(eight.bytesDone, one.bytesDone);
    EXPECT_EQ(eight.boxes, 1u);
    EXPECT_EQ(sorted(eight.requests), sorted(one.requests));
    EXPECT_TRUE(eight.files == one.files);
    EXPECT_EQ(eight.run.state, one.run.state);
    EXPECT_EQ(eight.run.message, one.run.message);
    EXPECT_EQ(eight.run.reports, one.run.reports);
    EXPECT_TRUE(eight.filesAfterRun == one.filesAfterRun);
}

// The same whole runs through orvendal-run; the Windows test suite runs them
// with the Windows build's orvendal-run.exe under Wine, where names compare as
// Windows compares them. Besides the mixed list's shared paths: two spellings
// of one file that differ in their separator ("w/v", then "w\v" with other
// content: the later one stays), a directory's file before a file of the
// directory's name ("y/z", then "y"), and one directory spelled in two cases
// ("Cased/a", "cased/b"). Names that Windows cannot hold apart ("p" and "P",
// "p" and "p.gz", "X" and "x/y") make a list unusable there, so these are the
// ways two entries of a usable list meet at one file.
class RunToolConcurrentUpdate : public ConcurrentUpdate {};

// What only `a` or only `b` holds, one item a line; a file by its path.
template <typename Sorted>
std::string differences(const Sorted& a, const Sorted& b)
{
    auto name = [](const auto& item) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>)
            return item;
        else
            return item.first;
    };
    Sorted onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(onlyA, onlyA.end()));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(onlyB, onlyB.end()));
    std::string text;
    for (const auto& item : onlyA)
        text += "only in the first: " + name(item) + "\n";
    for (const auto& item : onlyB)
        text += "only in the second: " + name(item) + "\n";
    return text;
}

TEST_F(RunToolConcurrentUpdate, SameOutcomeAsOneAtATime)
{
    std::vector<std::string> lines = mixedList();
    const struct {
        std::size_t line;
        std::string path;
    } sharing[] = {{7, "w/v"}, {11, "y/z"}, {13, "Cased/a"}, {14, "cased/b"}, {8, "w\\v"}, {12, "y"}};
    std::vector<std::string> added;
    for (const auto& entry : sharing) {
        copyAs(lines[entry.line], entry.path);
        added.push_back(withPath(lines[entry.line], entry.path));
    }
    lines.insert(lines.begin() + 80, added.begin(), added.end());
    writeList(lines);

    struct Outcome {
        int exitCode;
        std::string output;                // but the logged failures
        std::vector<std::string> failures; // logged, without their times, sorted
        std::size_t boxes = 0;
        std::vector<std::string> requests;
        std::map<std::string, std::string> files;
    };
    // A failed download logs a line; the one that shows the phase's box says
    // nothing more, the others that they showed none.
    const std::regex logged(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*)$)");
    const std::string noBox = " (box not shown, an earlier failure showed one)";
    auto runWith = [&](int filesAtOnce) {
        TempDir program;
        fs::create_directories(program.path() / pathOf(lines[100])); // cannot be unpacked over
        server_->clearRequests();
        const RunTool& tool = RunTool::get();
        Outcome outcome;
        std::string output;
        outcome.exitCode = tool.run({"--dir", tool.path(program.path()), "--server", deploymentUrl(), "--key",
                                     tool.path(demoKey("first.pem")), "--ca",
                                     tool.path(TestCertificates::get().demoCaCertificate()), "--answer", "continue",
                                     "--files-at-once", std::to_string(filesAtOnce)},
                                    &output);
        std::istringstream text(output);
        for (std::string line; std::getline(text, line);) {
            std::smatch match;
            if (!std::regex_match(line, match, logged)) {
                outcome.output += line + "\n";
                continue;
            }
            std::string failure = match[1];
            if (const std::size_t at = failure.find(noBox); at != std::string::npos)
                failure.erase(at, noBox.size());
            else
                ++outcome.boxes;
            outcome.failures.push_back(failure);
        }
        std::sort(outcome.failures.begin(), outcome.failures.end());
        outcome.requests = requestedUnder("/patch/5/files/");
        outcome.files = snapshot(program.path());
        return outcome;
    };
    const Outcome one = runWith(1);
    const Outcome eight = runWith(8);

    // One at a time asks for the copies in list order: every entry but x/y,
    // whose copy has nowhere to go.
    std::vector<std::string> inListOrder;
    for (const std::string& line : lines)
        if (pathOf(line) != "x/y")
            inListOrder.push_back("/patch/5/files/" + pathOf(line) + ".gz");
    EXPECT_EQ(one.requests, inListOrder);
    EXPECT_EQ(one.exitCode, static_cast<int>(PatcherState::LocalFilesFailed)) << one.output;
    EXPECT_EQ(one.boxes, 1u);
    ASSERT_TRUE(one.files.count("w/v"));
    EXPECT_TRUE(one.files.at("w/v") == readFile(game_.path() / pathOf(lines[8]))) << "the later spelling's file stays";

    EXPECT_EQ(eight.exitCode, one.exitCode);
    EXPECT_EQ(eight.output, one.output);
    EXPECT_EQ(eight.failures, one.failures);
    EXPECT_EQ(eight.boxes, 1u);
    EXPECT_EQ(differences(sorted(eight.requests), sorted(one.requests)), "");
    EXPECT_EQ(differences(eight.files, one.files), "");
}

// A whole run keeps one connection from the version document to the last
// file, one file at a time or many: HTTP/2 carries every request as a stream.
TEST_F(ConcurrentUpdate, ConnectionsLastForTheWholeRun)
{
    for (int concurrency : {1, 8}) {
        SCOPED_TRACE(std::to_string(concurrency) + " at once");
        TempDir program;
        server_->clearRequests();
        Patcher patcher(environmentFor(program, concurrency));
        RunOutcome outcome = runPatcher(patcher);
        ASSERT_EQ(outcome.state, PatcherState::Finished);
        auto requests = server_->requests();
        // news, version, list, and the chunk list and branches (which this
        // tree lacks): 2 each
        EXPECT_EQ(requests.size(), static_cast<std::size_t>(fileCount + 10));
        for (const ServedRequest& request : requests)
            EXPECT_EQ(request.protocol, "HTTP/2.0");
        EXPECT_EQ(server_->connectionCount(), 1);
    }
}

// A server that speaks only HTTP/1.1 gets a small pool of connections, each
// carrying one request at a time, and the run installs every file as over
// HTTP/2.
TEST_F(ConcurrentUpdate, AServerOfHttp11OnlyGetsASmallPool)
{
    NginxServer::Options options{tree_.path(), TestCertificates::get().trusted(), 0};
    options.http2 = false;
    server_ = std::make_unique<NginxServer>(options);
    TempDir program;
    Patcher patcher(environmentFor(program, 8));
    RunOutcome outcome = runPatcher(patcher);
    ASSERT_EQ(outcome.state, PatcherState::Finished);
    const std::vector<ServedRequest> requests = server_->requests();
    EXPECT_EQ(requests.size(), static_cast<std::size_t>(fileCount + 10));
    for (const ServedRequest& request : requests)
        EXPECT_EQ(request.protocol, "HTTP/1.1");
    EXPECT_GE(countConnections(requests), 2);
    EXPECT_LE(countConnections(requests), pooledConnections);
    for (int i = 0; i < fileCount; ++i)
        ASSERT_EQ(readFile(program.path() / name(i)), readFile(game_.path() / name(i))) << name(i);
}

// Far from its server, a run costs about one round trip per document, not
// one per file: the news beside the version document and its signature, the
// file list beside its signature and the chunk list, then every copy at
// once, as streams of one connection, while eight files are unpacked at a
// time. nginx's log shows it: what one round trip asks for reaches nginx
// within a fraction of a round trip, what depends on it a round trip later.
TEST_F(ConcurrentUpdate, EveryCopyIsInFlightAtOnceFarFromTheServer)
{
    const auto oneWay = 100ms;
    const double roundTrip = 2 * std::chrono::duration<double>(oneWay).count();
    DelayProxy far(server_->port(), oneWay);
    TempDir program;
    Patcher patcher(environmentFor(program, 8));
    server_->clearRequests();
    const RunOutcome outcome = answeringReports(
        patcher, [&] { return patcher.run("https://localhost:" + std::to_string(far.port()), true); }, false);
    ASSERT_EQ(outcome.state, PatcherState::Finished);

    const std::vector<ServedRequest> requests = server_->requests();
    EXPECT_EQ(countConnections(requests), 1);
    EXPECT_EQ(far.connectionCount(), 1);
    auto at = [&](const std::string& path) {
        for (const ServedRequest& request : requests)
            if (request.path == path)
                return request.finishedAt;
        ADD_FAILURE() << path << " was not asked for";
        return 0.0;
    };
    auto together = [&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths)
            EXPECT_LT(std::abs(at(path) - at(paths.front())), roundTrip / 2) << path << " beside " << paths.front();
    };
    together({"/patch/latest.txt", "/patch/latest.sig", "/patch/news.txt", "/patch/news.sig"});
    together({"/patch/5/checksums.txt", "/patch/5/checksums.sig", "/patch/5/chunks.txt", "/patch/5/chunks.sig"});
    EXPECT_GT(at("/patch/5/checksums.txt") - at("/patch/latest.txt"), roundTrip * 0.9) << "the list needs the version";

    double firstCopy = 1e18;
    double lastCopy = 0;
    int copies = 0;
    for (const ServedRequest& request : requests) {
        if (request.path.rfind("/patch/5/files/", 0) != 0)
            continue;
        ++copies;
        firstCopy = std::min(firstCopy, request.finishedAt);
        lastCopy = std::max(lastCopy, request.finishedAt);
    }
    EXPECT_EQ(copies, fileCount);
    EXPECT_LT(lastCopy - firstCopy, roundTrip / 2) << "the copies took more than one round trip";
    EXPECT_GT(firstCopy - at("/patch/5/checksums.txt"), roundTrip * 0.9) << "the copies need the list";
}

// The box of a failed download blocks only that download: while it is open
// the other files go on and none of them runs into the stall limit, and no
// second box appears however many more fail.
TEST_F(ConcurrentUpdate, ABoxBlocksOnlyItsOwnDownload)
{
    fs::remove(published("files/" + name(0) + ".gz"));
    fs::remove(published("files/" + name(60) + ".gz"));
    TempDir program;
    PatcherEnvironment environment = environmentFor(program, 8);
    environment.transfer.stallLimitMs = 1000;
    Patcher patcher(environment);

    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    std::vector<std::int32_t> filesDoneAround;
    platform::setMessageBoxPresenter([&](const std::string&, const std::string&, platform::MessageBoxIcon) {
        mostOpen = std::max(mostOpen.load(), ++open);
        filesDoneAround.push_back(patcher.filesDone);
        std::this_thread::sleep_for(2500ms); // well past the stall limit
        filesDoneAround.push_back(patcher.filesDone);
        --open;
    });
    RunOutcome outcome = runPatcher(patcher);
    platform::setMessageBoxPresenter({});

    EXPECT_EQ(outcome.state, PatcherState::DownloadFailed);
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], L"Following files could not be updated:\n\n" + toWide(name(0)) +
                                      L" (Error: downloading unsuccessful)\n" + toWide(name(60)) +
                                      L" (Error: downloading unsuccessful)\n");
    EXPECT_EQ(mostOpen.load(), 1);
    ASSERT_EQ(filesDoneAround.size(), 2u);
    EXPECT_GT(filesDoneAround[1], filesDoneAround[0]);
    EXPECT_EQ(patcher.filesDone, fileCount - 2);
}

} // namespace
} // namespace orvendal::test
