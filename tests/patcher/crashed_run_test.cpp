// Runs of orvendal-run killed at the moments that matter: on Linux at each
// rename, link, mode change and flush, and at a sample of its writes, by
// strace's fault injection (a thread's Nth such call ends the process with
// SIGKILL before it takes effect); under Wine, where no such tool reaches into the
// program, at a few moments of its update. Whatever the moment, the install
// is old, new, or a mix of whole old and whole new files, programs keep their
// execute bit, and the next normal run completes it with nothing left beside
// the installed files, fetching no chunk again that the killed run wrote.

#include "update_server_fixture.h"

#include "chunks/chunk_digest.h"
#include "chunks/chunk_list.h"
#include "chunks/chunker.h"
#include "support/child_process.h"
#include "support/strace_kill.h"
#include "support/test_certificates.h"
#include "support/wine.h"
#include "transfer/http_transfer.h"
#include "transfer/unpack_on_arrival.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The two versions of the game: what changes, what stays, what comes new.
std::map<std::string, std::string> versionFiles(int version)
{
    const std::string program = std::string("\x7f" "ELF") + patternBytes(60000, 10 + version);
    std::map<std::string, std::string> files{
        {"system/Velquin.exe", program},
        {"tools/start.sh", "#!/bin/sh\necho version " + std::to_string(version) + "\n"},
        {"data/same.dat", patternBytes(40000, 1)},
        {"data/changed.dat", patternBytes(30000 + 1000 * version, 2 + version)},
    };
    if (version == 6) {
        files["data/new.dat"] = patternBytes(20000, 7);
        // New, and installed from its chunks, which cost half of its copy:
        // more of them than a rebuild fetches in one batch, so that a kill
        // can fall after the first batch was written.
        const std::string block = randomBytes(3 << 19, 8);
        files["data/repeated.dat"] = block + block;
    }
    // A copy large enough to be unpacked while it arrives, so that kills fall
    // while it arrives and while its own thread unpacks and flushes it; kept
    // for the next run with its record where the version has no chunk data.
    // Not under Wine: its server sends 64 KiB/s, and each of its runs would
    // take this copy for over two minutes.
    if (version == 6 && !RunTool::get().forWindows())
        files["data/large.dat"] = randomBytes(static_cast<std::size_t>(smallestBodyUnpackedOnArrival) + 65536, 6);
    // More changed files than the update has threads, so that a thread
    // renames several and a kill can fall between two of them.
    for (unsigned part = 0; part < 20; ++part)
        files["data/part-" + std::to_string(part) + ".dat"] = patternBytes(3000, 100 * version + part);
    return files;
}

bool isProgram(const std::string& name)
{
    return name == "system/Velquin.exe" || name == "tools/start.sh";
}

// The digests of the chunks the chunker cuts `content` into.
std::set<chunks::Digest> chunksOf(const std::string& content)
{
    std::set<chunks::Digest> digests;
    chunks::Chunker chunker;
    auto emit = [&](std::span<const unsigned char> chunk) { digests.insert(*chunks::sha256Of(chunk.data(), chunk.size())); };
    chunker.feed(content.data(), content.size(), emit);
    chunker.finish(emit);
    return digests;
}

class CrashedRun : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        for (int version : {5, 6}) {
            TempDir game;
            for (const auto& [name, content] : versionFiles(version))
                game.write(name, content);
            release(version, game.path(), demoKey("second.key"));
        }
    }

    std::vector<std::string> toolWords() const
    {
        const RunTool& tool = RunTool::get();
        return {"--dir", tool.path(program_.path()), "--server", deploymentUrl(), "--key",
                tool.path(demoKey("second.pem")), "--ca", tool.path(TestCertificates::get().demoCaCertificate())};
    }

    // Installs `version` with a normal run.
    void install(int version)
    {
        publishVersion(version, demoKey("second.key"));
        std::string output;
        ASSERT_EQ(RunTool::get().run(toolWords(), &output), 0) << output;
        expectWhole(version);
    }

    // The files of `version`, byte for byte, programs startable, and nothing
    // else in the program directory but the launcher's own files.
    void expectWhole(int version) const
    {
        std::vector<std::string> expected{"Orvendal.ini", "installed_files.txt", "unins.ini"};
        for (const auto& [name, content] : versionFiles(version)) {
            EXPECT_TRUE(program(name) == content) << name;
            for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
                expected.push_back(name.substr(0, slash));
            expected.push_back(name);
            if (isProgram(name) && !RunTool::get().forWindows()) {
                EXPECT_TRUE(isExecutable(program_.path() / name)) << name;
            }
        }
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(listTree(program_.path()), expected);
        EXPECT_EQ(program("Orvendal.ini"), std::to_string(version));
    }

    // Right after a kill: every listed file is whole, of the old version or
    // the new (or not there yet, when it is new); a program is startable; the
    // settings file names the new version only once every file is new.
    void expectOldOrNew(const std::string& moment) const
    {
        SCOPED_TRACE(moment);
        const auto before = versionFiles(5);
        const auto after = versionFiles(6);
        bool allNew = true;
        for (const auto& [name, content] : after) {
            const fs::path path = program_.path() / name;
            const std::string now = readFile(path);
            const auto old = before.find(name);
            const bool isOld = old != before.end() && fs::exists(path) && now == old->second;
            const bool isNew = fs::exists(path) && now == content;
            const bool absentNew = old == before.end() && !fs::exists(path);
            EXPECT_TRUE(isOld || isNew || absentNew) << name << " is neither old nor new (" << now.size() << " bytes)";
            if ((isOld || isNew) && isProgram(name) && !RunTool::get().forWindows()) {
                EXPECT_TRUE(isExecutable(path)) << name << " lost its execute bit";
            }
            allNew = allNew && isNew;
        }
        const std::string version = program("Orvendal.ini");
        EXPECT_TRUE(version == "5" || version == "0" || (version == "6" && allNew)) << "settings file: " << version;
        // A record sits only beside the copy it describes, and only a large copy has one.
        const std::string_view recordSuffix = ".orvendal-resume";
        for (const std::string& name : listTree(program_.path()))
            if (name.ends_with(recordSuffix)) {
                const std::string copy = name.substr(0, name.size() - recordSuffix.size());
                EXPECT_TRUE(fs::exists(program_.path() / copy)) << name << " without its copy";
                const auto file = after.find(copy.substr(0, copy.size() - 3));
                ASSERT_NE(file, after.end()) << name;
                // Incompressible: the copy is as large as the file.
                EXPECT_GE(static_cast<std::int64_t>(file->second.size()), smallestKeptBody) << "a small copy has a record";
                ++recordsLeft_;
            }
    }

    // Moments after which a kept copy had its record (expectOldOrNew).
    mutable int recordsLeft_ = 0;
    // The new files of version 6 that have chunk data: one that comes from
    // its chunks, one from its copy as it arrives.
    static constexpr const char* fromChunks = "data/repeated.dat";
    static constexpr const char* fromCopy = "data/large.dat";

    // Per new file, the moments after which its staging file held chunks
    // that the next run took up instead of fetching them.
    std::map<std::string, int> startsTakenUp_;

    // The chunks of each new file that the killed run wrote, by the staging
    // files it left.
    std::map<std::string, std::set<chunks::Digest>> writtenChunks() const
    {
        std::map<std::string, std::set<chunks::Digest>> written;
        for (const char* name : {fromChunks, fromCopy}) {
            const fs::path staging = program_.path() / (std::string(name) + ".orvendal-new");
            if (fs::exists(staging))
                written[name] = chunksOf(readFile(staging));
        }
        return written;
    }

    // The next run fetched none of `written` again (where it took a whole
    // copy instead, it fetched no chunk of that file at all).
    void expectNotFetchedAgain(const std::map<std::string, std::set<chunks::Digest>>& written,
                               const std::string& moment)
    {
        std::set<std::string> fetched;
        for (const ServedRequest& request : server_->requests())
            if (request.path.rfind("/patch/chunks/", 0) == 0)
                fetched.insert(request.path);
        for (const auto& [name, digests] : written) {
            bool spared = false;
            for (const chunks::Digest& digest : digests) {
                const bool again = fetched.count("/patch/" + chunks::chunkStorePath(digest)) != 0;
                EXPECT_FALSE(again) << moment << ": a chunk of " << name << " the killed run wrote was fetched again";
                spared = spared || !again;
            }
            startsTakenUp_[name] += spared ? 1 : 0;
        }
    }

    static bool isExecutable(const fs::path& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
    }

    // orvendal-run with the Nth call of one of `calls` killing it (strace).
    // True when it was killed; false when it ended before its Nth such call.
    bool runKilledAtCall(const std::string& calls, int n, const std::string& onlyOn = {})
    {
        std::vector<std::string> command = straceKillingAtCall(calls, n, onlyOn);
        command.push_back(RunTool::get().program().string());
        const std::vector<std::string> words = toolWords();
        command.insert(command.end(), words.begin(), words.end());
        std::string output;
        const int code = runCommand(command, &output);
        if (code == 0)
            return false;
        // strace ends with the signal that ended the program.
        EXPECT_EQ(code, 128 + SIGKILL) << output;
        return true;
    }

    // The Nth moment of a sample of writes: every write of the first twenty
    // in a thread, then every third up to the 140th, then every 25th. Each
    // file's copy and unpacked file take several, the large file hundreds.
    bool runKilledAtWrite(int n)
    {
        return runKilledAtCall("write,pwrite64,writev", n <= 20 ? n : n <= 60 ? 20 + 3 * (n - 20) : 140 + 25 * (n - 60));
    }

    // orvendal-run.exe under Wine, killed `after` the file list arrived (the
    // update is under way then), or sooner once `now` says so; true when it
    // was still running then.
    bool runKilledAfter(std::chrono::milliseconds after, const std::function<bool()>& now = {})
    {
        ChildProcess::Options output;
        output.pipeStdout = true;
        ChildProcess run(wineCommand(RunTool::get().program(), toolWords()), output);
        // Windows ends its lines with CR LF.
        while (auto line = run.readLine(std::chrono::seconds(60)))
            if (line->starts_with("Downloading latest patch info..."))
                break;
        const auto until = std::chrono::steady_clock::now() + after;
        while (std::chrono::steady_clock::now() < until && !(now && now())) {
            if (!run.running())
                return false;
            std::this_thread::sleep_for(2ms);
        }
        if (!run.running())
            return false;
        run.stop(SIGKILL, 0ms);
        return true;
    }

    // Each moment `kill` picks, from the first on, until a run is no longer
    // killed: the install then is whole, and after each kill the next
    // normal run makes it whole.
    void killAtEveryMoment(const std::function<bool(int)>& kill)
    {
        install(5);
        // The old install, to start each moment from without another run.
        TempDir old;
        fs::copy(program_.path(), old.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        publishVersion(6, demoKey("second.key"));
        int moments = 0;
        for (int n = 1; n < 400; ++n) {
            std::string moment = "moment " + std::to_string(n);
            if (!kill(n))
                break;
            ++moments;
            expectOldOrNew(moment);
            const auto written = writtenChunks();
            server_->clearRequests();
            std::string output;
            EXPECT_EQ(RunTool::get().run(toolWords(), &output), 0) << moment << "\n" << output;
            expectNotFetchedAgain(written, moment);
            {
                SCOPED_TRACE(moment);
                expectWhole(6);
            }
            if (HasFailure())
                return;
            // Back to the old version for the next moment.
            for (const auto& entry : fs::directory_iterator(program_.path()))
                fs::remove_all(entry.path());
            fs::copy(old.path(), program_.path(), fs::copy_options::recursive);
        }
        EXPECT_GT(moments, 0) << "no run was killed";
        expectWhole(6);
    }
};

TEST_F(CrashedRun, KilledAtAnyRenameLinkModeChangeOrFlushTheNextRunCompletesTheInstall)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only; KilledDuringTheUpdate covers Wine";
    // strace counts each call in each thread on its own: the Nth rename is
    // the Nth of whichever thread gets there first.
    killAtEveryMoment([&](int n) {
        return runKilledAtCall(
            "rename,renameat,renameat2,link,linkat,chmod,fchmod,fchmodat,fsync,fdatasync,sync_file_range,syncfs", n);
    });
}

TEST_F(CrashedRun, KilledAtAnyWriteTheNextRunCompletesTheInstall)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only; KilledDuringTheUpdate covers Wine";
    killAtEveryMoment([&](int n) { return runKilledAtWrite(n); });
    // Some kills fell while the large file was unpacked from its copy as it
    // arrived: the next run took up what was written.
    EXPECT_GT(startsTakenUp_[fromCopy], 0);
}

TEST_F(CrashedRun, KilledWhileANewFileIsWrittenFromItsChunksTheNextRunTakesUpWhatWasWritten)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only; KilledDuringTheUpdate covers Wine";
    // The sample of all writes above is reached first by the threads that
    // write the other files, which start sooner and write more: these kills
    // fall only on the writes into the staging file of the file that comes
    // from its chunks (one thread writes it), every fifth from the first on,
    // so that some fall after its first batch was written and some within
    // a batch.
    const std::string staging = (program_.path() / (std::string(fromChunks) + ".orvendal-new")).string();
    killAtEveryMoment([&](int n) { return runKilledAtCall("write,pwrite64,writev", 1 + 5 * (n - 1), staging); });
    EXPECT_GT(startsTakenUp_[fromChunks], 0);
}

TEST_F(CrashedRun, KilledAtAnyWriteOfAVersionWithoutChunkDataTheNextRunContinuesItsCopies)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "strace reaches into Linux processes only; KilledDuringTheUpdate covers Wine";
    TempDir game;
    for (const auto& [name, content] : versionFiles(6))
        game.write(name, content);
    release(6, game.path(), demoKey("second.key"), {"--no-chunks"});
    killAtEveryMoment([&](int n) { return runKilledAtWrite(n); });
    // Some kills fell while the large copy arrived: the next run continued it.
    EXPECT_GT(recordsLeft_, 0);
}

TEST_F(CrashedRun, KilledDuringTheUpdateTheNextRunCompletesTheInstall)
{
    if (!RunTool::get().forWindows())
        GTEST_SKIP() << "Linux runs are killed at each system call instead";
    // Slow enough that the update lasts about a second, so that the moments
    // fall into it, and its file from chunks some seconds more: its first
    // batch of chunks is written after about four.
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 64 * 1024});
    const int delays[] = {0, 50, 150, 300, 500, 800, 1200, 3000, 5000};
    // Where the first batch lands depends on how busy the machine is, so one
    // moment waits for it: a staging file holding as much as the largest
    // chunk holds the file's first chunk whole.
    const fs::path staging = program_.path() / (std::string(fromChunks) + ".orvendal-new");
    auto firstChunkWritten = [&] {
        std::error_code error;
        const auto size = fs::file_size(staging, error);
        return !error && size >= chunks::maxChunkSize;
    };
    const int waitForChunks = static_cast<int>(std::size(delays)) + 1;
    killAtEveryMoment([&](int n) {
        if (n == waitForChunks)
            return runKilledAfter(std::chrono::minutes(2), firstChunkWritten);
        // After the last moment, a run left to its end.
        const bool last = n > waitForChunks;
        return runKilledAfter(last ? std::chrono::milliseconds(std::chrono::hours(1))
                                   : std::chrono::milliseconds(delays[n - 1]));
    });
    // Some kills fell while the new file came from its chunks.
    EXPECT_GT(startsTakenUp_[fromChunks], 0);
}

} // namespace
} // namespace orvendal::test
