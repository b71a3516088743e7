// Transfer speed and memory against nginx over TLS on loopback: many small
// documents (one handle per call, as every transfer does) and one large
// download, whose peak memory must not grow with its size.

#include "transfer/http_transfer.h"

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace orvendal {
namespace {

using test::NginxServer;
using test::TempDir;

// Measures two paths against one nginx server: a 4096-byte document fetched into a string, and a
// 256 MiB file written to disk. Both benchmarks take their server and options from release(),
// which builds the trees and starts nginx on its first call and keeps them for the whole process,
// so none of that falls into a timed loop. The large download also resets the kernel's peak memory
// mark before each transfer and reads it after, in that order, and reports the largest growth as a
// counter.
struct Release {
    TempDir tree;
    TempDir downloads;
    // Declared after the two directories and so destroyed before them: the server goes before the
    // tree it serves.
    std::unique_ptr<NginxServer> server;
    TransferOptions options;

    static constexpr std::size_t largeSize = 256u * 1024u * 1024u;

    Release()
    {
        initTransfers();
        tree.write("patch/small.txt", std::string(4096, 's'));
        {
            // The inner block closes the stream, so all 256 blocks of 1 MiB are flushed before the
            // server starts.
            std::ofstream large(tree.path() / "patch/large.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (std::size_t written = 0; written < largeSize; written += block.size())
                large.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        server = std::make_unique<NginxServer>(tree.path());
        options.extraCaBundle = test::TestCertificates::get().demoCaPem();
    }
};

Release& release()
{
    static Release instance;
    return instance;
}

// Peak resident memory in KiB since the last reset.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

void resetPeakResident()
{
    // Writing 5 sets the peak back to the current resident size. The temporary stream is closed at
    // the end of the statement, which flushes the write; where the file cannot be opened, the old
    // peak stays.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void SmallDocuments(benchmark::State& state)
{
    auto& r = release();
    const std::string url = r.server->baseUrl() + "/patch/small.txt";
    std::string body;
    for (auto _ : state) {
        if (!getRemoteTextFile(url, &body, r.options))
            state.SkipWithError("transfer failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(SmallDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

void LargeDownload(benchmark::State& state)
{
    auto& r = release();
    const std::string url = r.server->baseUrl() + "/patch/large.bin";
    const std::wstring path = r.downloads.wide() + L"\\large.bin";
    long peakGrowth = 0;
    for (auto _ : state) {
        resetPeakResident();
        // Read after the reset, so it is the resident size at the start, and the difference below
        // is what this download alone added at its peak.
        long before = peakResidentKiB();
        std::atomic<std::int64_t> current{0};
        if (!downloadBinaryFile(url, path, &current, nullptr, r.options))
            state.SkipWithError("transfer failed");
        peakGrowth = std::max(peakGrowth, peakResidentKiB() - before);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Release::largeSize));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowth);
}
// Three rounds write 768 MiB in all; a fixed count keeps the library from choosing more.
BENCHMARK(LargeDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace orvendal

BENCHMARK_MAIN();
