#pragma once
// End-to-end fixture: a release tree made by the real orvendal-publish, served
// by a real nginx over TLS on loopback, and a program directory to install
// into. Runs are made in-process (Patcher::run, reports answered like the
// window would) or through the orvendal-run executable.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "patcher/patcher.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"

namespace orvendal::test {

// Pseudo-random bytes, the same for the same seed.
std::string patternBytes(std::size_t size, unsigned seed);
// Bytes no gzip can shrink (the copy is as large as the file), the same for
// the same seed.
std::string randomBytes(std::size_t size, unsigned seed);

// The SHA-256 of a file, 64 lower-case hex digits.
std::string sha256Of(const std::filesystem::path& file);
// The time `seconds` from now (negative: ago) as an RFC 3339 date-time in
// UTC, "2027-01-11T00:00:00Z", to the second.
std::string utcFromNow(std::int64_t seconds);

// The build's tools and demo keys.
std::filesystem::path buildTool(const char* relative);
std::filesystem::path demoKey(const char* fileName);

// The orvendal-run that tool tests drive: this build's, or, when
// ORVENDAL_RUN_TOOL names a Windows build's orvendal-run.exe (the Windows test
// suite runs these tests so), that program under Wine.
class RunTool {
public:
    static const RunTool& get();

    bool forWindows() const { return windows_; }
    const std::filesystem::path& program() const { return program_; }
    // A local path as the tool names it (on Windows: drive Z:, backslashes).
    std::string path(const std::filesystem::path& local) const;
    // Who runs a Windows tool: Wine starts programs elevated; a normal user's
    // process has the limited token (wineCommandAsNormalUser). Linux runs
    // the tool as it is either way.
    enum class User { Elevated, Normal };

    // Runs the tool, or `copy` of it, with `arguments` to its end; returns its
    // exit code and its standard output and error, with Windows line ends
    // made plain, in `output`.
    int run(const std::vector<std::string>& arguments, std::string* output, const std::filesystem::path& copy = {},
            User user = User::Elevated) const;

private:
    RunTool();
    bool windows_ = false;
    std::filesystem::path program_;
};

// `environment` with two servers, patch1 and patch2, both the nginx on
// `port` (*.localhost is loopback; NginxServer::Options::hostRoots tells
// them apart).
PatcherEnvironment twoServers(PatcherEnvironment environment, std::uint16_t port);

struct RunOutcome {
    bool result = false;
    PatcherState state = PatcherState::Idle;
    std::wstring message;
    std::vector<std::wstring> reports; // every report text, in order
};

// The tree starts with a signed news document only.
class UpdateServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // orvendal-publish with the given words; the test fails unless it exits 0.
    void publish(const std::vector<std::string>& words);
    // The files under `game` as game version `version`, signed with `key`,
    // with `extra` words (e.g. "--no-chunks").
    void release(int version, const std::filesystem::path& game, const std::filesystem::path& key,
                 const std::vector<std::string>& extra = {});
    // patch/latest.txt for `gameVersion`, plus `extra` words.
    void publishVersion(int gameVersion, const std::filesystem::path& key, const std::vector<std::string>& extra = {});
    // Sets `name = value` lines in patch/latest.txt (a line of the same name
    // is replaced, others are added) and signs it again with `key`: a version
    // document that binds lists or expires, as a publisher that knows those
    // keys writes it.
    void setVersionKeys(const std::vector<std::pair<std::string, std::string>>& values,
                        const std::filesystem::path& key);
    // After a test rewrote version `version`'s file list or chunk list: the
    // version document binds the lists as they are now, as the publisher's
    // `version` would, signed again with `key`.
    void rebindLists(int version, const std::filesystem::path& key);
    // Signs `document` in the tree into `signature` with openssl, and into
    // the tree's signature under the document's digest as the publisher
    // does, so that a document signed with a foreign key has no genuine
    // signature anywhere.
    void sign(const std::filesystem::path& document, const std::filesystem::path& signature,
              const std::filesystem::path& key);
    // A fresh key pair of a third party, made with orvendal-publish keygen.
    std::filesystem::path thirdKey();

    // Restarts the server (on a new port) with some paths answered by another server.
    void serveWith(std::vector<ProxiedPath> proxied);
    // Restarts the server (on a new port) behind a cache that answers requests
    // without "Cache-Control: no-cache" from `cachedRoot` where it holds the file.
    void serveThroughCache(const std::filesystem::path& cachedRoot);
    // Restarts the server (on a new port) with host names that have files of their own.
    void serveWithHostRoots(std::vector<HostRoot> hosts);

    // An environment for program_, trusting the demo keys and the demo CA.
    PatcherEnvironment environment() const;
    // One run of `patcher` against the server; reports get `answerContinue`.
    RunOutcome runPatcher(Patcher& patcher, bool answerContinue = false);
    // Runs `work` on a patcher thread of its own while answering `patcher`'s
    // reports like the window would, until `work` returns.
    RunOutcome answeringReports(Patcher& patcher, const std::function<bool()>& work, bool answerContinue);
    // A new Patcher (as after a restart) and one run.
    RunOutcome runOnce(bool repair = false, bool answerContinue = false);

    // Decoded paths of the requests since the last clearRequests() that lie under `prefix`.
    std::vector<std::string> requestedUnder(const std::string& prefix) const;
    // Error boxes shown since SetUp.
    std::vector<std::string> boxes() const;

    std::string baseUrl() const { return server_->baseUrl(); }
    // The server as a deployment names it (a host name that only the system's
    // resolver knows under Wine).
    std::string deploymentUrl() const { return server_->baseUrl("patch1.localhost"); }
    std::string program(const std::string& relative) const { return program_.read(relative); }

    TempDir tree_;    // what the server publishes
    TempDir game_;    // files of the release
    // The program directory, alone in a directory of its own: what a run
    // writes outside it shows in listTree(programParent_.path()).
    TempDir programParent_;
    TempDir program_{programParent_.path()};
    TempDir keys_;
    std::unique_ptr<NginxServer> server_;

private:
    mutable std::mutex boxMutex_;
    std::vector<std::string> boxes_;
};

} // namespace orvendal::test
