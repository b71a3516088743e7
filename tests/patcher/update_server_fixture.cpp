/*
 * Builds a signed update tree with the real publisher, serves it from a local nginx and runs a
 * patcher against it. Tests publish into `tree_`, let a patcher fetch it over TLS into `program_`,
 * then look at the outcome, the requests the server saw and the error boxes. Documents edited by
 * hand must be signed again after the edit, because a signature covers the bytes on disk. The
 * `serve...` calls replace the server object, so a URL read before one of them must be read again.
 */
#include "update_server_fixture.h"

#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/test_certificates.h"
#include "support/wine.h"
#include "transfer/digests.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace orvendal::test {

namespace fs = std::filesystem;

// Compressible data: about one byte in seven is a full random byte, the rest come from the four
// letters a to d. The standard fixes the output of `mt19937`, so a seed gives the same bytes with
// every library.
std::string patternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() % 7 == 0 ? generator() : 'a' + generator() % 4);
    return bytes;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    // Fills whole 8-byte words only; a shorter tail keeps its zeros. With size 20 the loop writes
    // bytes 0 to 15 and the last four stay zero.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

std::string sha256Of(const fs::path& file)
{
    return fileSha256Hex(file.wstring());
}

std::string utcFromNow(std::int64_t seconds)
{
    const std::time_t at = std::time(nullptr) + static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&at, &parts);
    // The text takes 20 characters and its terminator for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

fs::path buildTool(const char* relative)
{
    return buildDirectory() / relative;
}

fs::path demoKey(const char* fileName)
{
    return buildDirectory() / "demo-keys" / fileName;
}

RunTool::RunTool()
{
    // A variable that is set but empty counts as unset, so the build's own tool runs.
    const char* windowsTool = std::getenv("ORVENDAL_RUN_TOOL");
    windows_ = windowsTool && *windowsTool;
    program_ = windows_ ? fs::path(windowsTool) : buildTool("tools/run/orvendal-run");
}

const RunTool& RunTool::get()
{
    // Built at the first call, so the environment variable is read once per process; changing it
    // later has no effect.
    static const RunTool tool;
    return tool;
}

std::string RunTool::path(const fs::path& local) const
{
    return windows_ ? windowsPath(local) : local.string();
}

int RunTool::run(const std::vector<std::string>& arguments, std::string* output, const fs::path& copy, User user) const
{
    const fs::path program = copy.empty() ? program_ : copy;
    std::vector<std::string> command;
    if (windows_)
        command = user == User::Normal ? wineCommandAsNormalUser(program, arguments) : wineCommand(program, arguments);
    if (!windows_) {
        command.push_back(program.string());
        command.insert(command.end(), arguments.begin(), arguments.end());
    }
    std::string raw;
    const int code = runCommand(command, &raw);
    if (output) {
        output->clear();
        // Drops a carriage return only directly before a line feed: "a\r\r\nb" becomes "a\r\nb",
        // and a lone one at the very end stays.
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
                output->push_back(raw[i]);
    }
    return code;
}

void UpdateServerFixture::SetUp()
{
    server_ = std::make_unique<NginxServer>(tree_.path());
    // Boxes can be raised on the worker thread of `answeringReports` while the test thread reads
    // them, hence the lock.
    platform::setMessageBoxPresenter([this](const std::string& title, const std::string& text, platform::MessageBoxIcon) {
        std::lock_guard lock(boxMutex_);
        boxes_.push_back(title + ": " + text);
    });
    // A server without news would show an error box on every run.
    keys_.write("default-news.txt", "Welcome\nto\nthe game\nhttps://example.invalid/\n");
    publish({"news", "--in", (keys_.path() / "default-news.txt").string(), "--out", tree_.path().string(), "--key",
             demoKey("first.key").string()});
}

void UpdateServerFixture::TearDown()
{
    // The presenter holds `this`, so it has to go before the fixture is destroyed.
    platform::setMessageBoxPresenter({});
    server_.reset();
}

void UpdateServerFixture::serveWith(std::vector<ProxiedPath> proxied)
{
    // Destroys the old server before the new one is constructed; assigning alone would have both
    // alive for a moment.
    server_.reset();
    server_ = std::make_unique<NginxServer>(
        NginxServer::Options{tree_.path(), TestCertificates::get().trusted(), 0, std::move(proxied)});
}

void UpdateServerFixture::serveThroughCache(const fs::path& cachedRoot)
{
    server_.reset();
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .cachedRoot = cachedRoot});
}

void UpdateServerFixture::serveWithHostRoots(std::vector<HostRoot> hosts)
{
    server_.reset();
    server_ = std::make_unique<NginxServer>(NginxServer::Options{
        .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .hostRoots = std::move(hosts)});
}

void UpdateServerFixture::publish(const std::vector<std::string>& words)
{
    std::vector<std::string> argv{buildTool("tools/publish/orvendal-publish").string()};
    argv.insert(argv.end(), words.begin(), words.end());
    std::string output;
    int code = runCommand(argv, &output);
    // ASSERT leaves only this function. A caller carries on after a failed publish, with the test
    // already marked as failed.
    ASSERT_EQ(code, 0) << output;
}

namespace {

// The public half of every key a fixture signs with, so that the publisher
// also signs what launchers are meant to refuse (a third party's documents).
std::vector<std::string> trustingEveryKey(const fs::path& key)
{
    fs::path pem = key;
    // The public half is found by name beside the private one: "third.key" gives "third.pem". A
    // key passed to `release` or `publishVersion` therefore needs its .pem in the same directory.
    pem.replace_extension(".pem");
    return {"--trust", pem.string(), "--trust", demoKey("first.pem").string(), "--trust",
            demoKey("second.pem").string()};
}

} // namespace

void UpdateServerFixture::release(int version, const fs::path& game, const fs::path& key,
                                  const std::vector<std::string>& extra)
{
    std::vector<std::string> words{"release", "--game", game.string(), "--version", std::to_string(version), "--out",
                                   tree_.path().string(), "--key", key.string(), "--force"};
    words.insert(words.end(), extra.begin(), extra.end());
    const std::vector<std::string> trust = trustingEveryKey(key);
    words.insert(words.end(), trust.begin(), trust.end());
    publish(words);
}

void UpdateServerFixture::publishVersion(int gameVersion, const fs::path& key, const std::vector<std::string>& extra)
{
    std::vector<std::string> words{"version", "--out", tree_.path().string(), "--game-version",
                                   std::to_string(gameVersion), "--key", key.string()};
    const std::vector<std::string> trust = trustingEveryKey(key);
    words.insert(words.end(), trust.begin(), trust.end());
    words.insert(words.end(), extra.begin(), extra.end());
    publish(words);
}

void UpdateServerFixture::setVersionKeys(const std::vector<std::pair<std::string, std::string>>& values,
                                         const fs::path& key)
{
    const fs::path document = tree_.path() / "patch/latest.txt";
    std::vector<std::pair<std::string, std::string>> left = values;
    std::string text;
    const std::string old = readFile(document);
    for (std::size_t start = 0; start < old.size();) {
        // Without a final newline `find` gives npos, which `min` turns into the file's size;
        // `start` then passes the end and the loop stops.
        const std::size_t end = std::min(old.find('\n', start), old.size());
        std::string line = old.substr(start, end - start);
        start = end + 1;
        // The name ends at the first blank, tab or equals sign, so "expires = x" and "expires=x"
        // both give "expires".
        const std::string name = line.substr(0, line.find_first_of(" =\t"));
        auto replaced = std::find_if(left.begin(), left.end(), [&](const auto& value) { return value.first == name; });
        if (replaced != left.end()) {
            line = replaced->first + " = " + replaced->second;
            // Each value is used once: a second line of the same name stays as it was, and what
            // remains in `left` is appended below. The erase comes after the line is built because
            // it invalidates `replaced`.
            left.erase(replaced);
        }
        text += line + "\n";
    }
    for (const auto& [name, value] : left)
        text += name + " = " + value + "\n";
    writeFile(document, text);
    // Signs the file just written, so the write has to come first.
    sign(document, tree_.path() / "patch/latest.sig", key);
}

void UpdateServerFixture::rebindLists(int version, const fs::path& key)
{
    const fs::path dir = tree_.path() / "patch" / std::to_string(version);
    std::vector<std::pair<std::string, std::string>> bindings{{"patch_info_checksum", sha256Of(dir / "checksums.txt")}};
    // A release may have no chunk list; any line binding one is then left untouched.
    if (fs::exists(dir / "chunks.txt"))
        bindings.emplace_back("chunk_list_checksum", sha256Of(dir / "chunks.txt"));
    setVersionKeys(bindings, key);
}

void UpdateServerFixture::sign(const fs::path& document, const fs::path& signature, const fs::path& key)
{
    std::string output;
    int code = runCommand({"openssl", "dgst", "-sha256", "-sign", key.string(), "-out", signature.string(),
                           document.string()},
                          &output);
    ASSERT_EQ(code, 0) << output;
    // The name follows the document's contents, so an edited document gets a new entry and the old
    // entry stays. Signing unchanged contents with another key replaces the entry, which is why
    // the copy may overwrite.
    const fs::path byDigest = tree_.path() / "patch/signatures" / (sha256Of(document) + ".sig");
    fs::create_directories(byDigest.parent_path());
    fs::copy_file(signature, byDigest, fs::copy_options::overwrite_existing);
}

fs::path UpdateServerFixture::thirdKey()
{
    const fs::path key = keys_.path() / "third.key";
    // The pair is made once per test, as `keys_` belongs to the fixture; later calls return the
    // same key.
    if (!fs::exists(key))
        publish({"keygen", "--private", key.string(), "--public", (keys_.path() / "third.pem").string()});
    return key;
}

PatcherEnvironment UpdateServerFixture::environment() const
{
    PatcherEnvironment environment;
    environment.programDirectory = program_.wide();
    environment.launcherPath = program_.wide() + L"/Orvendal.exe";
    environment.deployment.firstPublicKey = readFile(demoKey("first.pem"));
    environment.deployment.secondPublicKey = readFile(demoKey("second.pem"));
    environment.transfer.extraCaBundle = TestCertificates::get().demoCaPem();
    // Tries again as the product does, only sooner; a server that cannot be
    // reached is waited for only where a test asks for it.
    environment.transfer.firstRetryDelayMs = 20;
    environment.transfer.connectionWaitMs = 0;
    return environment;
}

PatcherEnvironment twoServers(PatcherEnvironment environment, std::uint16_t port)
{
    environment.deployment.updateHostPrefix = "patch";
    // With port 8443 the first host becomes patch1.localhost:8443.
    environment.deployment.updateDomainSuffix = ".localhost:" + std::to_string(port);
    environment.deployment.updateServerCount = 2;
    return environment;
}

RunOutcome UpdateServerFixture::runPatcher(Patcher& patcher, bool answerContinue)
{
    return answeringReports(patcher, [&] { return patcher.run(baseUrl(), true); }, answerContinue);
}

RunOutcome UpdateServerFixture::answeringReports(Patcher& patcher, const std::function<bool()>& work,
                                                 bool answerContinue)
{
    RunOutcome outcome;
    std::atomic<bool> ended{false};
    // A patcher may be run more than once; this keeps an earlier run's final state from showing.
    patcher.state = PatcherState::Idle;
    std::thread worker([&] {
        // Stored before `ended` is set and read only after the join, so the plain bool needs no
        // lock.
        outcome.result = work();
        ended = true;
    });
    // The window's side of the report handshake.
    while (!ended) {
        if (patcher.reportPending) {
            // The text is copied and the answer stored before `reportPending` is cleared, since
            // clearing it hands the report back to the worker, which may then go on and raise
            // another.
            outcome.reports.push_back(patcher.reportText.get());
            patcher.reportContinue = answerContinue;
            patcher.reportPending = false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The state and message are read after the join, when the worker can no longer change them.
    worker.join();
    outcome.state = patcher.state;
    outcome.message = patcher.statusMessage.get();
    return outcome;
}

RunOutcome UpdateServerFixture::runOnce(bool repair, bool answerContinue)
{
    Patcher patcher(environment());
    patcher.repairMode = repair;
    return runPatcher(patcher, answerContinue);
}

std::vector<std::string> UpdateServerFixture::requestedUnder(const std::string& prefix) const
{
    std::vector<std::string> paths;
    for (const ServedRequest& request : server_->requests())
        if (request.path.rfind(prefix, 0) == 0)
            paths.push_back(request.path);
    return paths;
}

std::vector<std::string> UpdateServerFixture::boxes() const
{
    // Returns a copy taken under the lock, so the caller can examine it while more boxes arrive.
    std::lock_guard lock(boxMutex_);
    return boxes_;
}

} // namespace orvendal::test
