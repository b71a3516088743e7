// The patcher's speed against the plain tools doing the same work, each pair
// measured in the same run on the same server. Not a test: numbers depend on
// the machine. Run one at a time:
//
//   bench_update small      2,000 files of 4 KiB: orvendal-run against one curl process (one connection)
//   bench_update latency    200 and 2,000 files of 4 KiB over a 50 ms round trip: against
//                           curl --http2 --parallel --parallel-max 50 (time and connections), and
//                           curl --parallel --parallel-max 8 beside it
//   bench_update large      one 150 MB copy: against curl followed by gunzip
//   bench_update check      check phase over a warm 512 MiB in 64 files: against cat of the same files
//   bench_update unchanged  an update of 1 GiB in 65 files of which one of 4 MiB changed, the install
//                           evicted from the page cache: bytes read and time against cat of the changed
//                           file plus curl of its copy
//   bench_update fresh [MiB] a fresh install of one incompressible file (512 MiB) from a tree with chunk data:
//                           bytes orvendal-run writes against the file's size; time against curl piped into gunzip
//   bench_update repair     a whole orvendal-run --repair of a warm, current 512 MiB install in 64 files
//                           (the run's fixed cost beside the check): against cat of the same files
//   bench_update delta [MiB] a delta update of one incompressible file (256 MiB): bytes and time against
//                           casync extract --seed from the same nginx, bytes read and written against the
//                           file; a fresh install against one without chunks
//   bench_update repeats [MiB] peak memory of a rebuild whose index names every chunk twice, half the file
//                           (512 MiB) apart: against the same chunks twice in a row
//
// Each prints the median of several alternating rounds for both sides, the
// ratio and whether it meets its goal. Every side starts with the file system
// flushed: the launcher puts its update on the disk before it records the
// version, and that flush must not also write what the other side (or the
// set-up) left in the page cache. With ORVENDAL_RUN_TOOL naming
// orvendal-run.exe of the Windows build (and WINEPREFIX a Wine prefix), the
// delta benchmark runs that under Wine; casync stays the anchor.

#include "repeated_chunks.h"

#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "patcher/installed_files.h"
#include "patcher/patcher.h"
#include "platform/text_encoding.h"
#include "support/child_process.h"
#include "support/file_clock.h"
#include "support/delay_proxy.h"
#include "support/nginx_server.h"
#include "support/peak_memory.h"
#include "support/process_io.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/wine.h"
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
#include <fcntl.h>
#include <unistd.h>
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

// Puts every file under `path` (or `path` itself) out of the page cache,
// written back first, so that the next reads come from the disk; the rest of
// the machine keeps its cache.
void evict(const fs::path& path)
{
    ::sync();
    auto drop = [](const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("cannot open " + file.string());
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    };
    if (fs::is_regular_file(path))
        return drop(path);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            drop(entry.path());
}

double mib(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1 << 20);
}

std::int64_t medianOf(std::vector<std::int64_t> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs argv and counts its bytes (runCommandCountingIo); throws when it fails.
ProcessIo runCounting(const std::vector<std::string>& argv)
{
    std::string output;
    ProcessIo io;
    if (runCommandCountingIo(argv, &output, &io) != 0)
        throw std::runtime_error(argv[0] + " failed:\n" + output);
    return io;
}

// Alternates the two sides `rounds` times (preparing each before its clock
// starts) and prints both medians with their ratio.
std::pair<double, double> compare(const std::string& title, const std::string& anchorName, double goal, int rounds,
             const std::function<void()>& prepareOurs, const std::function<void()>& ours,
             const std::function<void()>& prepareAnchor, const std::function<void()>& anchor)
{
    std::vector<double> oursTimes;
    std::vector<double> anchorTimes;
    for (int round = 0; round < rounds; ++round) {
        prepareOurs();
        ::sync();
        auto start = Clock::now();
        ours();
        oursTimes.push_back(seconds(Clock::now() - start));
        prepareAnchor();
        ::sync();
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
    std::printf(")\n  ratio  %.2f   goal <= %.2f: %s\n", a / b, goal, a / b <= goal ? "met" : "NOT met");
    return {a, b};
}

// One side of a comparison: made ready before its clock starts, timed, and
// looked at after its clock stopped (may be empty).
struct Side {
    std::string name;
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> after = {};
};

// Alternates the sides round after round, each side prepared before its
// clock starts, and prints every side's median with the ratio of the first
// (ours) to each other. `goal` is for the ratio to the second side; below 0:
// none. Returns the medians.
std::vector<double> compareSides(const std::string& title, double goal, int rounds, const std::vector<Side>& sides)
{
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            sides[i].prepare();
            ::sync();
            const auto start = Clock::now();
            sides[i].run();
            times[i].push_back(seconds(Clock::now() - start));
            if (sides[i].after)
                sides[i].after();
        }
    }
    std::vector<double> medians;
    std::printf("%s\n", title.c_str());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        medians.push_back(median(times[i]));
        std::printf("  %-42s %.3f s   (rounds:", sides[i].name.c_str(), medians.back());
        for (double t : times[i])
            std::printf(" %.3f", t);
        std::printf(")\n");
    }
    for (std::size_t i = 1; i < sides.size(); ++i) {
        const double ratio = medians[0] / medians[i];
        if (i == 1 && goal >= 0)
            std::printf("  ratio to %s  %.2f   goal <= %.2f: %s\n", sides[i].name.c_str(), ratio, goal,
                        ratio <= goal ? "met" : "NOT met");
        else
            std::printf("  ratio to %s  %.2f\n", sides[i].name.c_str(), ratio);
    }
    return medians;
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
    const NginxServer& server() const { return *server_; }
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
    std::vector<std::string> curl(const fs::path& into, std::uint16_t port, std::vector<std::string> extra,
                                  const std::string& configName = "curl.config") const
    {
        std::string config;
        for (const std::string& path : paths_)
            config += "url = \"https://localhost:" + std::to_string(port) + "/patch/1/files/" + path +
                      ".gz\"\noutput = \"" + (into / (path + ".gz")).string() + "\"\n";
        writeFile(configFile_.path() / configName, config);
        const fs::path trusted = configFile_.path() / "trusted.pem";
        writeFile(trusted, systemBundle() + TestCertificates::get().demoCaPem());
        std::vector<std::string> argv{"curl", "--silent", "--show-error", "--fail", "--create-dirs", "--cacert",
                                      trusted.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"--config", (configFile_.path() / configName).string()});
        return argv;
    }

    // curl fetching the copy of `path` into gunzip, which writes the file to
    // `into`: each byte written once, as it arrives.
    std::vector<std::string> curlIntoGunzip(const std::string& path, const fs::path& into, std::uint16_t port) const
    {
        const fs::path trusted = configFile_.path() / "trusted.pem";
        writeFile(trusted, systemBundle() + TestCertificates::get().demoCaPem());
        return {"bash", "-c", "set -o pipefail; curl --silent --show-error --fail --cacert \"$1\" \"$2\" | gunzip > \"$3\"",
                "curl", trusted.string(), "https://localhost:" + std::to_string(port) + "/patch/1/files/" + path + ".gz",
                into.string()};
    }

private:
    TempDir game_;
    TempDir tree_;
    TempDir configFile_;
    std::unique_ptr<NginxServer> server_;
    std::vector<std::string> paths_;
};

// Files of 4 KiB through a proxy that adds 25 ms each way: orvendal-run
// against curl fetching the same copies over HTTP/2 with 50 streams, and
// with 8 (the earlier anchor), with the connections each opened (distinct
// connections in nginx's log).
void filesFarAway(int fileCount)
{
    std::mt19937_64 generator(4);
    PublishedGame game([&](const fs::path& dir) {
        for (int i = 0; i < fileCount; ++i)
            writeRandom(dir / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".dat"), 4096,
                        generator);
    });
    DelayProxy proxy(game.port(), std::chrono::milliseconds(25));
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path copies = scratch.path() / "copies";
    const auto ours = game.orvendalRun(program, proxy.port());
    const auto streams = game.curl(copies, proxy.port(), {"--http2", "--parallel", "--parallel-max", "50"}, "fifty");
    const auto eight = game.curl(copies, proxy.port(), {"--parallel", "--parallel-max", "8"}, "eight");
    int connections[3] = {0, 0, 0};
    auto count = [&](int side) { return [&, side] { connections[side] = game.server().connectionCount(); }; };
    auto fresh = [&] {
        fs::remove_all(program);
        fs::create_directories(program);
        fs::remove_all(copies);
        game.server().clearRequests();
    };
    const std::string files = fileCount >= 1000 ? std::to_string(fileCount / 1000) + "," +
                                                      std::to_string(fileCount % 1000 + 1000).substr(1)
                                                : std::to_string(fileCount);
    // Runs of 200 files are short, and noisy on a busy machine: more rounds.
    compareSides(files + " files of 4 KiB over a 50 ms round trip: orvendal-run against curl", 1.0,
                 fileCount < 1000 ? 9 : 3,
                 {{"orvendal-run", fresh, [&] { run(ours); }, count(0)},
                  {"curl --http2 --parallel --parallel-max 50", fresh, [&] { run(streams); }, count(1)},
                  {"curl --parallel --parallel-max 8", fresh, [&] { run(eight); }, count(2)}});
    std::printf("  connections (last round): ours %d, curl (50) %d, curl (8) %d   goal <= curl (50): %s\n",
                connections[0], connections[1], connections[2], connections[0] <= connections[1] ? "met" : "NOT met");
}

// The whole run when nothing is to be done but the check: orvendal-run
// --repair of a warm, current install of 512 MiB in 64 files against cat of
// the same files. What it costs beyond the check (compare `check`) is the
// run's fixed cost: starting, the TLS handshake and trust store, the
// documents.
void repairRun()
{
    std::mt19937_64 generator(5);
    PublishedGame game([&](const fs::path& dir) {
        for (int i = 0; i < 64; ++i)
            writeRandom(dir / "data" / ("part" + std::to_string(i) + ".bin"), std::size_t{8} << 20, generator);
    });
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    fs::create_directories(program);
    run(game.orvendalRun(program, game.port()));
    std::vector<std::string> repair = game.orvendalRun(program, game.port());
    repair.push_back("--repair");
    std::vector<std::string> catCommand{"sh", "-c", "exec cat \"$@\" > /dev/null", "cat"};
    for (const std::string& path : game.paths())
        catCommand.push_back((program / path).string());
    run(repair); // warms the page cache
    compareSides("orvendal-run --repair of a warm, current 512 MiB install in 64 files against cat to /dev/null", -1, 7,
                 {{"orvendal-run --repair", [] {}, [&] { run(repair); }}, {"cat", [] {}, [&] { run(catCommand); }}});
}

void smallFiles(int fileCount, const std::string& title, double goal)
{
    std::mt19937_64 generator(1);
    PublishedGame game([&](const fs::path& dir) {
        for (int i = 0; i < fileCount; ++i)
            writeRandom(dir / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".dat"), 4096,
                        generator);
    });
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path copies = scratch.path() / "copies";
    const auto ours = game.orvendalRun(program, game.port());
    const auto anchor = game.curl(copies, game.port(), {});
    auto freshProgram = [&] {
        fs::remove_all(program);
        fs::create_directories(program);
    };
    compare(title, "curl", goal, 5, freshProgram, [&] { run(ours); }, [&] { fs::remove_all(copies); },
            [&] { run(anchor); });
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

// A fresh install of one incompressible file, the case a launcher meets
// most when a player installs a game: what orvendal-run writes to the disk
// (write_bytes of its process, read while it is a zombie), against the
// file's size, and its time against the plain tools writing each byte once.
void freshInstall(std::size_t sizeMib)
{
    const std::int64_t size = static_cast<std::int64_t>(sizeMib) << 20;
    std::mt19937_64 generator(4);
    PublishedGame game([&](const fs::path& dir) { writeRandom(dir / "game.pak", static_cast<std::size_t>(size), generator); });
    TempDir scratch;
    const fs::path program = scratch.path() / "program";
    const fs::path unpacked = scratch.path() / "game.pak";
    const auto ours = game.orvendalRun(program, game.port());
    const auto anchor = game.curlIntoGunzip("game.pak", unpacked, game.port());
    std::vector<ProcessIo> counted;
    compare("fresh install of one " + std::to_string(sizeMib) +
                " MiB incompressible file: orvendal-run against curl | gunzip",
            "curl|gunzip", 1.1, 5,
            [&] {
                fs::remove_all(program);
                fs::create_directories(program);
            },
            [&] {
                std::string output;
                ProcessIo io;
                if (runCommandCountingIo(ours, &output, &io) != 0)
                    throw std::runtime_error("orvendal-run failed:\n" + output);
                counted.push_back(io);
            },
            [&] { fs::remove(unpacked); }, [&] { run(anchor); });
    std::vector<double> written;
    std::vector<double> cancelled;
    for (const ProcessIo& io : counted) {
        written.push_back(static_cast<double>(io.writeBytes));
        cancelled.push_back(static_cast<double>(io.cancelledWriteBytes));
    }
    const double ratio = median(written) / static_cast<double>(size);
    std::printf("  bytes written (write_bytes): %.0f, %.3f x the file (goal <= 1.1: %s); of them cancelled before "
                "writeback: %.0f\n",
                median(written), ratio, ratio <= 1.1 ? "met" : "NOT met", median(cancelled));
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
    auto check = [&](int threads, const InstalledFiles* record = nullptr) {
        PatcherEnvironment environment;
        environment.programDirectory = program.wide();
        environment.checkConcurrency = threads;
        Patcher patcher(environment);
        auto entries = patcher.parsePatchInfo(list);
        LocalCheckCounts counts = patcher.checkLocalFiles(program.wide(), entries, record);
        if (counts.updateCount != 0 || patcher.filesDone != 64)
            throw std::runtime_error("the check did not find every file current");
        return entries;
    };
    check(defaultCheckConcurrency()); // warms the page cache
    compare("check phase, warm 512 MiB in 64 files (" + std::to_string(defaultCheckConcurrency()) +
                " at once) against cat to /dev/null",
            "cat", 1.5, 7, [] {}, [&] { check(defaultCheckConcurrency()); }, [] {}, [&] { run(catCommand); });
    compare("check phase, one file at a time, for comparison", "cat", 1.5, 5, [] {}, [&] { check(1); }, [] {},
            [&] { run(catCommand); });
    // What an update's check costs once a run has left its record.
    writeInstalledFiles(program.wide(), 1, std::nullopt, check(defaultCheckConcurrency()), {});
    const InstalledFiles record = readInstalledFiles(program.wide());
    compare("check phase, the record of the installed files vouching for every file, for comparison", "cat", 1.5, 7,
            [] {}, [&] { check(defaultCheckConcurrency(), &record); }, [] {}, [&] { run(catCommand); });
}

// The documents that make launchers move to one version (latest.txt and its
// signature), kept to publish that version again.
struct VersionDocuments {
    std::string document;
    std::string signature;

    static VersionDocuments of(const fs::path& tree)
    {
        return {readFile(tree / "patch/latest.txt"), readFile(tree / "patch/latest.sig")};
    }
    void publishIn(const fs::path& tree) const
    {
        writeFile(tree / "patch/latest.txt", document);
        writeFile(tree / "patch/latest.sig", signature);
    }
};

// An update of a large install in which one file of 4 MiB changed: the
// bytes orvendal-run reads (/proc/PID/io at its end) and its time, the
// install evicted from the page cache, against cat of the changed file
// (evicted too) and curl of its copy. Each round starts from version 1 put
// back by a run of its own, with the record that run leaves.
void unchangedInstall()
{
    constexpr std::size_t partSize = std::size_t{16} << 20;
    constexpr int parts = 64;
    constexpr std::size_t changedSize = std::size_t{4} << 20;
    TempDir work;
    const fs::path game = work.path() / "game";
    const fs::path tree = work.path() / "tree";
    std::mt19937_64 generator(40);
    for (int i = 0; i < parts; ++i)
        writeRandom(game / "data" / ("part" + std::to_string(i) + ".pak"), partSize, generator);
    writeRandom(game / "data/changed.pak", changedSize, generator);
    const std::string key = demoKey("first.key").string();
    const std::string publish = tool("tools/publish/orvendal-publish").string();
    auto release = [&](int version) {
        run({publish, "release", "--game", game.string(), "--version", std::to_string(version), "--out",
             tree.string(), "--key", key, "--level", "1"});
        run({publish, "version", "--out", tree.string(), "--game-version", std::to_string(version), "--key", key});
    };
    release(1);
    writeFile(work.path() / "news.in", "Benchmark\nnews\nline\nhttps://example.invalid/\n");
    run({publish, "news", "--in", (work.path() / "news.in").string(), "--out", tree.string(), "--key", key});
    const VersionDocuments first = VersionDocuments::of(tree);
    // A patch of 1 MiB in the middle of the file.
    std::string changed = readFile(game / "data/changed.pak");
    std::string patch(std::size_t{1} << 20, '\0');
    for (std::size_t i = 0; i < patch.size(); i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(&patch[i], &word, 8);
    }
    changed.replace(changedSize / 2 - patch.size() / 2, patch.size(), patch);
    writeFile(game / "data/changed.pak", changed);
    release(2);
    const VersionDocuments second = VersionDocuments::of(tree);
    NginxServer server(tree);

    const fs::path program = work.path() / "program";
    fs::create_directories(program);
    const std::vector<std::string> orvendalRun{tool("tools/run/orvendal-run").string(), "--dir", program.string(),
                                               "--server", "https://localhost:" + std::to_string(server.port()),
                                               "--key", demoKey("first.pem").string(), "--ca",
                                               TestCertificates::get().demoCaCertificate().string()};
    first.publishIn(tree);
    run(orvendalRun);
    const fs::path trusted = work.path() / "trusted.pem";
    writeFile(trusted, systemBundle() + TestCertificates::get().demoCaPem());
    const fs::path copy = work.path() / "copy/changed.pak.gz";
    const std::vector<std::string> anchor{
        "sh", "-c", "cat \"$1\" > /dev/null && exec curl --silent --show-error --fail --create-dirs --cacert \"$2\" -o \"$3\" \"$4\"",
        "anchor", (program / "data/changed.pak").string(), trusted.string(), copy.string(),
        "https://localhost:" + std::to_string(server.port()) + "/patch/2/files/data/changed.pak.gz"};

    std::vector<std::int64_t> readCalls;
    std::vector<std::int64_t> readFromStorage;
    compare("update of 1 GiB in 65 files, one of 4 MiB changed, evicted from the page cache: orvendal-run against cat "
            "of the changed file + curl of its copy",
            "cat+curl", 1.5, 5,
            [&] {
                // Version 1 again: a run that moves the changed file back.
                first.publishIn(tree);
                writeFile(program / "Orvendal.ini", "0");
                run(orvendalRun);
                second.publishIn(tree);
                evict(program);
            },
            [&] {
                const ProcessIo io = runCounting(orvendalRun);
                readCalls.push_back(io.readCalls);
                readFromStorage.push_back(io.readBytes);
            },
            [&] {
                fs::remove_all(copy.parent_path());
                evict(program / "data/changed.pak");
            },
            [&] { run(anchor); });
    if (readFile(program / "data/changed.pak") != changed)
        throw std::runtime_error("the update did not install the changed file");
    const double bound = 16;
    std::printf("  bytes the update read: rchar %.1f MiB, read_bytes %.1f MiB (rounds:", mib(medianOf(readCalls)),
                mib(medianOf(readFromStorage)));
    for (std::size_t i = 0; i < readCalls.size(); ++i)
        std::printf(" %.1f/%.1f", mib(readCalls[i]), mib(readFromStorage[i]));
    std::printf(")\n  goal <= %.0f MiB (the install: %.0f MiB): %s\n", bound,
                mib(static_cast<std::int64_t>(parts * partSize + changedSize)),
                mib(medianOf(readCalls)) <= bound && mib(medianOf(readFromStorage)) <= bound ? "met" : "NOT met");
}

// Version 1 and version 2 of one incompressible file: 4 KiB inserted near
// the start, a 1 % contiguous change in the middle, ten scattered 4 KiB
// overwrites.
std::pair<std::string, std::string> deltaVersions(std::size_t size)
{
    std::mt19937_64 generator(20);
    auto random = [&](std::size_t bytes) {
        std::string text(bytes, '\0');
        for (std::size_t i = 0; i < bytes; i += 8) {
            const std::uint64_t word = generator();
            std::memcpy(&text[i], &word, std::min<std::size_t>(8, bytes - i));
        }
        return text;
    };
    std::string v1 = random(size);
    std::string v2 = v1;
    for (std::size_t k = 0; k < 10; ++k)
        v2.replace((k + 1) * size / 12 + 777 * k, 4096, random(4096));
    v2.replace(size / 2, size / 100, random(size / 100));
    v2.insert(100 * 1024, random(4096));
    return {std::move(v1), std::move(v2)};
}

// The bytes nginx sent for the requests logged since it last forgot them.
std::int64_t bytesSent(const NginxServer& server)
{
    std::int64_t bytes = 0;
    for (const ServedRequest& request : server.requests())
        bytes += request.bodyBytes;
    return bytes;
}

void deltaUpdate(std::size_t sizeMib)
{
    const std::size_t size = sizeMib << 20;
    const auto [v1, v2] = deltaVersions(size);
    const char* windowsTool = std::getenv("ORVENDAL_RUN_TOOL");
    const bool windows = windowsTool && *windowsTool;
    TempDir work;
    const std::string key = demoKey("first.key").string();
    const std::string publish = tool("tools/publish/orvendal-publish").string();
    auto release = [&](const fs::path& tree, int version, const std::string& content, bool chunks) {
        fs::create_directories(work.path() / "game");
        writeFile(work.path() / "game/game.pak", content);
        std::vector<std::string> argv{publish, "release", "--game", (work.path() / "game").string(), "--version",
                                      std::to_string(version), "--out", tree.string(), "--key", key};
        if (!chunks)
            argv.push_back("--no-chunks");
        run(argv);
        run({publish, "version", "--out", tree.string(), "--game-version", std::to_string(version), "--key", key});
    };
    // The launcher of this build, or the Windows one under Wine.
    auto launcher = [&](const fs::path& program, std::uint16_t port) {
        auto path = [&](const fs::path& local) { return windows ? windowsPath(local) : local.string(); };
        std::vector<std::string> arguments{"--dir", path(program), "--server", "https://localhost:" + std::to_string(port),
                                           "--key", path(demoKey("first.pem")), "--key", path(demoKey("second.pem")),
                                           "--ca", path(TestCertificates::get().demoCaCertificate())};
        if (windows)
            return wineCommand(windowsTool, arguments);
        arguments.insert(arguments.begin(), tool("tools/run/orvendal-run").string());
        return arguments;
    };
    auto expectFile = [](const fs::path& path, const std::string& content) {
        if (readFile(path) != content)
            throw std::runtime_error(path.string() + " is not the published file");
    };

    // Version 1; then version 2 beside it in the same tree (one chunk
    // store), and in a second tree without chunk data: today's install.
    const fs::path tree = work.path() / "tree";
    const fs::path plainTree = work.path() / "plain";
    const fs::path program = work.path() / "program";
    release(tree, 1, v1, true);
    const VersionDocuments first = VersionDocuments::of(tree);
    NginxServer server(tree);
    release(tree, 2, v2, true);
    const VersionDocuments second = VersionDocuments::of(tree);
    release(plainTree, 2, v2, false);
    NginxServer plainServer(plainTree);

    // casync: version 2 into a store on the same nginx, fetched over TLS.
    // casync's transfer trusts only the system's bundle, so it runs in a
    // mount namespace of its own where that bundle also holds the demo CA.
    const fs::path seed = work.path() / "seed.pak";
    const fs::path extracted = work.path() / "extracted.pak";
    writeFile(seed, v1);
    fs::create_directories(tree / "casync");
    run({"casync", "make", "--store=" + (tree / "casync/store").string(), (tree / "casync/v2.caibx").string(),
         (work.path() / "game/game.pak").string()});
    const fs::path trusted = work.path() / "trusted.pem";
    writeFile(trusted, systemBundle() + TestCertificates::get().demoCaPem());
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/casync";
    const std::vector<std::string> casync{
        "unshare", "--mount", "sh", "-c",
        "mount --bind \"$1\" /etc/ssl/certs/ca-certificates.crt && exec casync extract --seed=\"$2\" "
        "--store=\"$3\" \"$4\" \"$5\" >/dev/null",
        "casync", trusted.string(), seed.string(), url + "/store", url + "/v2.caibx", extracted.string()};

    const std::string who = windows ? "orvendal-run.exe under Wine" : "orvendal-run";
    std::int64_t oursBytes = 0;
    std::int64_t anchorBytes = 0;
    std::vector<ProcessIo> oursIo;
    compare("update v1 -> v2 of a " + std::to_string(sizeMib) + " MiB file: " + who + " against casync extract --seed",
            "casync", 1.5, 3,
            [&] {
                // Version 1 installed afresh, as a launcher leaves it.
                fs::remove_all(program);
                fs::create_directories(program);
                first.publishIn(tree);
                run(launcher(program, server.port()));
                expectFile(program / "game.pak", v1);
                second.publishIn(tree);
                server.clearRequests();
            },
            [&] {
                if (windows)
                    run(launcher(program, server.port()));
                else
                    oursIo.push_back(runCounting(launcher(program, server.port())));
                oursBytes = bytesSent(server);
            },
            [&] {
                fs::remove(extracted);
                server.clearRequests();
            },
            [&] {
                run(casync);
                anchorBytes = bytesSent(server);
            });
    expectFile(program / "game.pak", v2);
    expectFile(extracted, v2);
    const double share = 100.0 * static_cast<double>(oursBytes) / static_cast<double>(size);
    const double ratio = static_cast<double>(oursBytes) / static_cast<double>(anchorBytes);
    std::printf("  bytes sent: ours %lld (%.2f %% of the file, goal <= 3 %%: %s), casync %lld\n"
                "  ratio  %.2f   goal <= 1.2: %s\n",
                static_cast<long long>(oursBytes), share, share <= 3.0 ? "met" : "NOT met",
                static_cast<long long>(anchorBytes), ratio, ratio <= 1.2 ? "met" : "NOT met");
    if (windows) {
        std::printf("  bytes read and written: not counted under Wine\n");
    } else {
        auto median = [&](std::int64_t ProcessIo::*field) {
            std::vector<std::int64_t> values;
            for (const ProcessIo& io : oursIo)
                values.push_back(io.*field);
            return medianOf(values);
        };
        const double file = static_cast<double>(v2.size());
        const double read = static_cast<double>(median(&ProcessIo::readCalls)) / file;
        const double written = static_cast<double>(median(&ProcessIo::writeCalls)) / file;
        std::printf("  bytes the update read: rchar %.1f MiB (%.2f x the file), read_bytes %.1f MiB\n"
                    "  bytes it wrote: wchar %.1f MiB (%.2f x the file), write_bytes %.1f MiB\n"
                    "  goal each <= 1.2 x: %s\n",
                    mib(median(&ProcessIo::readCalls)), read, mib(median(&ProcessIo::readBytes)),
                    mib(median(&ProcessIo::writeCalls)), written, mib(median(&ProcessIo::writeBytes)),
                    read <= 1.2 && written <= 1.2 ? "met" : "NOT met");
    }

    std::int64_t freshBytes = 0;
    std::int64_t todayBytes = 0;
    auto emptyProgram = [&](const NginxServer& from) {
        fs::remove_all(program);
        fs::create_directories(program);
        from.clearRequests();
    };
    compare("fresh install of v2: " + who + " from a tree with chunk data against one without (today)", "today",
            1.1, 5, [&] { emptyProgram(server); },
            [&] {
                run(launcher(program, server.port()));
                freshBytes = bytesSent(server);
            },
            [&] { emptyProgram(plainServer); },
            [&] {
                run(launcher(program, plainServer.port()));
                todayBytes = bytesSent(plainServer);
            });
    expectFile(program / "game.pak", v2);
    const double freshRatio = static_cast<double>(freshBytes) / static_cast<double>(todayBytes);
    std::printf("  bytes sent: ours %lld, today %lld\n  ratio  %.3f   goal <= 1.05: %s\n",
                static_cast<long long>(freshBytes), static_cast<long long>(todayBytes), freshRatio,
                freshRatio <= 1.05 ? "met" : "NOT met");
}

// Whether the publisher's index of the one file of version `version` in
// `tree` is that of repeatedChunks(chunks, farApart).
void expectRepeatedIndex(const fs::path& tree, int version, std::size_t chunks, bool farApart)
{
    const fs::path patch = tree / "patch";
    const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(patch / std::to_string(version) / "chunks.txt"));
    if (list.entries.size() != 1)
        throw std::runtime_error("the chunk list does not name the one file");
    const chunks::ParsedIndex index = chunks::parseIndex(readFile(patch / chunks::indexStorePath(list.entries[0].index)));
    if (!index.index || !namesEachChunkTwice(*index.index, chunks, farApart))
        throw std::runtime_error("the publisher cut the file into other chunks than the benchmark needs");
}

// A rebuild's memory when its index names the same chunks twice, far apart
// (what an archive holding a region twice, or a hostile signing server,
// publishes), against the same chunks twice in a row: peak resident memory
// of orvendal-run and its time, each update from the same installed file.
void repeatedChunkMemory(std::size_t sizeMib)
{
    const std::size_t chunkCount = (sizeMib << 20) / (2 * chunks::maxChunkSize);
    TempDir work;
    const std::string key = demoKey("first.key").string();
    const std::string publish = tool("tools/publish/orvendal-publish").string();
    std::mt19937_64 generator(30);
    const fs::path game = work.path() / "game";
    writeRandom(game / "game.pak", std::size_t{8} << 20, generator);
    const std::string v1 = readFile(game / "game.pak");
    auto tree = [&](bool farApart) {
        const fs::path root = work.path() / (farApart ? "far" : "near");
        writeFile(game / "game.pak", v1);
        run({publish, "release", "--game", game.string(), "--version", "1", "--out", root.string(), "--key", key});
        writeFile(game / "game.pak", repeatedChunks(chunkCount, farApart));
        run({publish, "release", "--game", game.string(), "--version", "2", "--out", root.string(), "--key", key});
        run({publish, "version", "--out", root.string(), "--game-version", "2", "--key", key});
        expectRepeatedIndex(root, 2, chunkCount, farApart);
        return root;
    };
    const fs::path farTree = tree(true);
    const fs::path nearTree = tree(false);
    NginxServer farServer(farTree);
    NginxServer nearServer(nearTree);
    const fs::path program = work.path() / "program";
    auto orvendalRun = [&](std::uint16_t port) {
        return std::vector<std::string>{tool("tools/run/orvendal-run").string(), "--dir", program.string(),
                                        "--server", "https://localhost:" + std::to_string(port), "--key",
                                        demoKey("first.pem").string(), "--ca",
                                        TestCertificates::get().demoCaCertificate().string()};
    };
    // The old file installed, as version 1.
    auto installed = [&] {
        fs::remove_all(program);
        fs::create_directories(program);
        writeFile(program / "game.pak", v1);
        writeFile(program / "Orvendal.ini", "1");
    };
    const std::string expected[2] = {repeatedChunks(chunkCount, true), repeatedChunks(chunkCount, false)};
    std::vector<double> peaks[2];
    std::vector<double> times[2];
    for (int round = 0; round < 3; ++round) {
        for (int side = 0; side < 2; ++side) {
            const NginxServer& server = side == 0 ? farServer : nearServer;
            installed();
            server.clearRequests();
            ::sync();
            const auto start = Clock::now();
            std::string output;
            std::int64_t peak = 0;
            if (runCommandMeasuringMemory(orvendalRun(server.port()), &output, &peak) != 0)
                throw std::runtime_error("orvendal-run failed:\n" + output);
            times[side].push_back(seconds(Clock::now() - start));
            peaks[side].push_back(static_cast<double>(peak) / 1e6);
            for (const ServedRequest& request : server.requests())
                if (request.path.find("/files/") != std::string::npos && request.path.ends_with(".gz"))
                    throw std::runtime_error("the update took the gzip copy, not the chunks:\n" + output);
            if (readFile(program / "game.pak") != expected[side])
                throw std::runtime_error("the rebuilt file is not the published one");
        }
    }
    const double farPeak = median(peaks[0]);
    const double nearPeak = median(peaks[1]);
    std::printf("rebuild of a %zu MiB file whose index names %zu chunks twice, half the file apart, against the same "
                "chunks twice in a row (orvendal-run, peak resident memory)\n",
                sizeMib, chunkCount);
    for (int side = 0; side < 2; ++side) {
        std::printf("  %-8s %.1f MB, %.3f s   (rounds:", side == 0 ? "apart" : "in a row", side == 0 ? farPeak : nearPeak,
                    median(times[side]));
        for (std::size_t i = 0; i < peaks[side].size(); ++i)
            std::printf(" %.1f MB %.3f s", peaks[side][i], times[side][i]);
        std::printf(")\n");
    }
    const double bound = 64.0 * 1024 * 1024 / 1e6;
    std::printf("  apart - in a row: %.1f MB   goal <= %.1f MB (64 MiB of chunk data): %s\n", farPeak - nearPeak, bound,
                farPeak - nearPeak <= bound ? "met" : "NOT met");
}

} // namespace
} // namespace orvendal::test

int main(int argc, char** argv)
{
    using namespace orvendal::test;
    const std::string which = argc >= 2 ? argv[1] : "";
    try {
        orvendal::initTransfers();
        if (which == "small")
            smallFiles(2000, "2,000 files of 4 KiB on loopback: orvendal-run against one curl process", 1.5);
        else if (which == "latency") {
            filesFarAway(200);
            filesFarAway(2000);
        }
        else if (which == "repair")
            repairRun();
        else if (which == "large")
            largeFile();
        else if (which == "fresh")
            freshInstall(argc == 3 ? std::stoul(argv[2]) : 512);
        else if (which == "check")
            checkPhase();
        else if (which == "unchanged")
            unchangedInstall();
        else if (which == "delta")
            deltaUpdate(argc == 3 ? std::stoul(argv[2]) : 256);
        else if (which == "repeats")
            repeatedChunkMemory(argc == 3 ? std::stoul(argv[2]) : 512);
        else {
            std::fprintf(stderr, "usage: bench_update small|latency|large|fresh [MiB]|check|repair|unchanged|delta [MiB]|repeats [MiB]\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_update: %s\n", e.what());
        return 1;
    }
    return 0;
}
