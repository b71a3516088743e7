// The patcher's speed against the plain tools doing the same work, each pair
// measured in the same run on the same server. Not a test: numbers depend on
// the machine. Run one at a time:
//
//   bench_update small      2,000 files of 4 KiB: orvendal-run against one curl process (one connection)
//   bench_update latency    200 files of 4 KiB over a 50 ms round trip: against curl --parallel --parallel-max 8
//   bench_update large      one 150 MB copy: against curl followed by gunzip
//   bench_update check      check phase over a warm 512 MiB in 64 files: against cat of the same files
//
// Each prints the median of several alternating rounds for both sides, the
// ratio and whether it meets its goal.

#include "patcher/patcher.h"
#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/delay_proxy.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "transfer/http_transfer.h"

#include <algorithm>
#include <curl/curl.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path tool(const char* relative)
{
    return buildDirectory() / relative;
}

fs::path demoKey(const char* name)
{
    return buildDirectory() / "demo-keys" / name;
}

void run(const std::vector<std::string>& argv)
{
    std::string output;
    if (runCommand(argv, &output) != 0)
        throw std::runtime_error(argv[0] + " failed:\n" + output);
}

void writeRandom(const fs::path& path, std::size_t size, std::mt19937_64& generator)
{
    fs::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        std::uint64_t word = generator();
        std::memcpy(&bytes[i], &word, 8);
    }
    writeFile(path, bytes);
}

// The CA bundle libcurl was built to trust.
std::string systemBundle()
{
    CURL* handle = curl_easy_init();
    char* path = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &path);
    std::string bundle = path ? readFile(path) : std::string();
    curl_easy_cleanup(handle);
    return bundle;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Alternates the two sides `rounds` times (preparing each before its clock
// starts) and prints both medians with their ratio.
void compare(const std::string& title, const std::string& anchorName, double goal, int rounds,
             const std::function<void()>& prepareOurs, const std::function<void()>& ours,
             const std::function<void()>& prepareAnchor, const std::function<void()>& anchor)
{
    std::vector<double> oursTimes;
    std::vector<double> anchorTimes;
    for (int round = 0; round < rounds; ++round) {
        prepareOurs();
        auto start = Clock::now();
        ours();
        oursTimes.push_back(seconds(Clock::now() - start));
        prepareAnchor();
        start = Clock::now();
        anchor();
        anchorTimes.push_back(seconds(Clock::now() - start));
    }
    const double a = median(oursTimes);
    const double b = median(anchorTimes);
    std::printf("%s\n  ours   %.3f s   (rounds:", title.c_str(), a);
    for (double t : oursTimes)
        std::printf(" %.3f", t);
    std::printf(")\n  %-6s %.3f s   (rounds:", anchorName.c_str(), b);
    for (double t : anchorTimes)
        std::printf(" %.3f", t);
    std::printf(")\n  ratio  %.2f   goal <= %.1f: %s\n", a / b, goal, a / b <= goal ? "met" : "NOT met");
}

// A published game on nginx (HTTP/2 over TLS), and the commands that fetch it.
class PublishedGame {
public:
    explicit PublishedGame(const std::function<void(const fs::path& game)>& makeGame)
    {
        makeGame(game_.path());
        const std::string key = demoKey("first.key").string();
        const std::string publish = tool("tools/publish/orvendal-publish").string();
        run({publish, "release", "--game", game_.path().string(), "--version", "1", "--out", tree_.path().string(),
             "--key", key, "--level", "1"});
        run({publish, "version", "--out", tree_.path().string(), "--game-version", "1", "--key", key});
        tree_.write("news.in", "Benchmark\nnews\nline\nhttps://example.invalid/\n");
        run({publish, "news", "--in", (tree_.path() / "news.in").string(), "--out", tree_.path().string(), "--key",
             key});
        server_ = std::make_unique<NginxServer>(tree_.path());
        std::istringstream list(readFile(tree_.path() / "patch/1/checksums.txt"));
        for (std::string line; std::getline(list, line);)
            paths_.push_back(line.substr(0, line.find('\t')));
    }

    std::uint16_t port() const { return server_->port(); }
    const std::vector<std::string>& paths() const { return paths_; }

    // orvendal-run installing the game into `program` from the server at `port`.
    std::vector<std::string> orvendalRun(const fs::path& program, std::uint16_t port) const
    {
        return {tool("tools/run/orvendal-run").string(), "--dir", program.string(), "--server",
                "https://localhost:" + std::to_string(port), "--key", demoKey("first.pem").string(), "--key",
                demoKey("second.pem").string(), "--ca", TestCertificates::get().demoCaCertificate().string()};
    }

    // curl fetching every copy into `into` (directories created), with `extra`
    // options. It trusts what the launcher trusts, the system's bundle and the
    // demo CA, so that both load the same certificates.
    std::vector<std::string> curl(const fs::path& into, std::uint16_t port, std::vector<std::string> extra) const
    {
        std::string config;
        for (const std::string& path : paths_)
            config += "url = \"https://localhost:" + std::to_string(port) + "/patch/1/files/" + path +
                      ".gz\"\noutput = \"" + (into / (path + ".gz")).string() + "\"\n";
        writeFile(configFile_.path() / "curl.config", config);
        const fs::path trusted = configFile_.path() / "trusted.pem";
        writeFile(trusted, systemBundle() + TestCertificates::get().demoCaPem());
        std::vector<std::string> argv{"curl", "--silent", "--show-error", "--fail", "--create-dirs", "--cacert",
                                      trusted.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"--config", (configFile_.path() / "curl.config").string()});
        return argv;
    }

private:
    TempDir game_;
    TempDir tree_;
    TempDir configFile_;
    std::unique_ptr<NginxServer> server_;
    std::vector<std::string> paths_;
};

void smallFiles(int fileCount, const std::string& title, double goal, bool far)
{
    std::mt19937_64 generator(1);
    PublishedGame game([&](const fs::path& dir) {
        for (int i = 0; i < fileCount; ++i)
            writeRandom(dir / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".dat"), 4096,
                        generator);
    });
    std::unique_ptr<DelayProxy> proxy;
    if (far)
        proxy = std::make_unique<DelayProxy>(game.port(), std::chrono::milliseconds(25));
    const std::uint16_t port = far ? proxy->port() : game.port();
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path copies = scratch.path() / "copies";
    const auto ours = game.orvendalRun(program, port);
    const auto anchor =
        far ? game.curl(copies, port, {"--parallel", "--parallel-max", "8"}) : game.curl(copies, port, {});
    auto freshProgram = [&] {
        fs::remove_all(program);
        fs::create_directories(program);
    };
    compare(title, far ? "curl --parallel --parallel-max 8" : "curl", goal, far ? 3 : 5, freshProgram,
            [&] { run(ours); }, [&] { fs::remove_all(copies); }, [&] { run(anchor); });
}

void largeFile()
{
    std::mt19937_64 generator(2);
    PublishedGame game([&](const fs::path& dir) { writeRandom(dir / "large.pak", 150'000'000, generator); });
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path copies = scratch.path() / "copies";
    const auto ours = game.orvendalRun(program, game.port());
    const auto fetch = game.curl(copies, game.port(), {});
    compare("one 150 MB copy: orvendal-run (download, verify, unpack) against curl + gunzip", "curl+gunzip", 1.0, 3,
            [&] {
                fs::remove_all(program);
                fs::create_directories(program);
            },
            [&] { run(ours); }, [&] { fs::remove_all(copies); },
            [&] {
                run(fetch);
                run({"gunzip", "--force", (copies / "large.pak.gz").string()});
            });
}

void checkPhase()
{
    TempDir program;
    std::mt19937_64 generator(3);
    std::string list;
    // One cat process reading every file, its output thrown away by the kernel.
    std::vector<std::string> catCommand{"sh", "-c", "exec cat \"$@\" > /dev/null", "cat"};
    const std::size_t size = std::size_t{8} << 20;
    for (int i = 0; i < 64; ++i) {
        const std::string name = "data/part" + std::to_string(i) + ".bin";
        writeRandom(program.path() / name, size, generator);
        const std::string bytes = readFile(program.path() / name);
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08lX",
                      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        list += name + "\t" + std::to_string(size) + "\t1000\t" + crc + "\t" + std::string(64, 'a') + "\n";
        catCommand.push_back((program.path() / name).string());
    }
    auto check = [&](int threads) {
        PatcherEnvironment environment;
        environment.programDirectory = program.wide();
        environment.checkConcurrency = threads;
        Patcher patcher(environment);
        auto entries = patcher.parsePatchInfo(list);
        LocalCheckCounts counts = patcher.checkLocalFiles(program.wide(), entries);
        if (counts.updateCount != 0 || patcher.filesDone != 64)
            throw std::runtime_error("the check did not find every file current");
    };
    check(defaultCheckConcurrency()); // warms the page cache
    compare("check phase, warm 512 MiB in 64 files (" + std::to_string(defaultCheckConcurrency()) +
                " at once) against cat to /dev/null",
            "cat", 1.5, 7, [] {}, [&] { check(defaultCheckConcurrency()); }, [] {}, [&] { run(catCommand); });
    compare("check phase, one file at a time, for comparison", "cat", 1.5, 5, [] {}, [&] { check(1); }, [] {},
            [&] { run(catCommand); });
}

} // namespace
} // namespace orvendal::test

int main(int argc, char** argv)
{
    using namespace orvendal::test;
    const std::string which = argc == 2 ? argv[1] : "";
    try {
        orvendal::initTransfers();
        if (which == "small")
            smallFiles(2000, "2,000 files of 4 KiB on loopback: orvendal-run against one curl process", 1.5, false);
        else if (which == "latency")
            smallFiles(200, "200 files of 4 KiB over a 50 ms round trip: orvendal-run against curl --parallel", 1.5,
                       true);
        else if (which == "large")
            largeFile();
        else if (which == "check")
            checkPhase();
        else {
            std::fprintf(stderr, "usage: bench_update small|latency|large|check\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_update: %s\n", e.what());
        return 1;
    }
    return 0;
}
