// orvendal-run: one patcher run without a window, for scripts, tests and
// benchmarks. The report question is answered from the command line.

#include "patcher/patcher.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text_encoding.h"
#include "run_options.h"
#include "transfer/http_transfer.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace orvendal;

namespace {

constexpr int usageExitCode = 1;
// The launcher file was replaced; the run ended there (the state it was in).
constexpr int launcherReplacedExitCode = static_cast<int>(PatcherState::UpdatingLauncher);

// The whole file; false when it cannot be read or is empty, which no key or
// certificate file is.
bool readFile(const std::string& path, std::string& content)
{
    content.clear();
    std::FILE* file = platform::openFile(platform::widePath(path), "rb");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, n);
    std::fclose(file);
    return !content.empty();
}

// One line per caption change and for the final message: a line break
// inside a message is written as "\n"; the empty text that hands over to
// per-file progress, and a caption set again unchanged, print nothing.
void printStatus(const std::wstring& message)
{
    static std::wstring previous;
    const bool repeated = message == previous;
    previous = message;
    if (message.empty() || repeated)
        return;
    std::string line;
    for (char c : platform::toUtf8(message)) {
        if (c == '\n')
            line += "\\n";
        else
            line += c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "orvendal-run: %s\n", message.c_str());
    return usageExitCode;
}

} // namespace

int main(int argc, char** argv)
{
    run::ParsedCommandLine parsed = run::parseCommandLine(platform::commandLineArguments(argc, argv));
    if (parsed.helpRequested) {
        std::fputs(run::usageText(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "orvendal-run: %s\n\n%s", parsed.error.c_str(), run::usageText());
        return usageExitCode;
    }
    const run::RunOptions& options = *parsed.options;

    PatcherEnvironment environment;
    // The directory's name need not be UTF-8; its bytes must reach the system unchanged.
    environment.programDirectory = platform::widePath(options.programDirectory);
    environment.launcherPath = platform::widePath(options.launcherPath);
    if (!readFile(options.keyFiles.front(), environment.deployment.firstPublicKey))
        return fail("cannot read key file " + options.keyFiles.front());
    if (options.keyFiles.size() == 2) {
        if (!readFile(options.keyFiles.back(), environment.deployment.secondPublicKey))
            return fail("cannot read key file " + options.keyFiles.back());
    } else {
        environment.deployment.secondPublicKey = environment.deployment.firstPublicKey;
    }
    if (!options.caFile.empty() && !readFile(options.caFile, environment.transfer.extraCaBundle))
        return fail("cannot read CA file " + options.caFile);
    environment.deployment.extraCaBundle = environment.transfer.extraCaBundle;
    environment.deployment.channel = Deployment::builtIn().channel;
    environment.channelOverride = options.channel;
    if (options.filesAtOnce != 0)
        environment.fileUpdateConcurrency = options.filesAtOnce;
    environment.onStatusMessage = printStatus;
    // A launcher started here would open its window wherever this runs (a
    // script, a server without a display) and run its own update again.
    environment.exitAfterLauncherReplaced = launcherReplacedExitCode;

    initTransfers();
    Patcher patcher(std::move(environment));
    patcher.repairMode = options.repair;
    // For this run alone: the player's own limit (speed_limit.txt) is the window's.
    patcher.pace.setLimit(options.maxRate);

    std::mutex endMutex;
    std::condition_variable ended;
    bool runEnded = false;
    std::thread worker([&] {
        patcher.run(options.baseUrl, true);
        std::lock_guard lock(endMutex);
        runEnded = true;
        ended.notify_one();
    });
    // The window's side of the report handshake: answer first, then release.
    // The end of the run is awaited, not polled for: the exit follows it at
    // once.
    std::unique_lock lock(endMutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return runEnded; })) {
        if (patcher.reportPending) {
            std::string report = platform::toUtf8(patcher.reportText.get()) + "\n";
            std::fwrite(report.data(), 1, report.size(), stdout);
            std::fflush(stdout);
            patcher.reportContinue = options.answerContinue;
            patcher.reportPending = false;
        }
    }
    lock.unlock();
    worker.join();

    PatcherState end = patcher.state;
    return end == PatcherState::Finished ? 0 : static_cast<int>(end);
}
