// Transfer speed and memory against nginx over TLS on loopback: many small
// documents (one handle per call, as every transfer does) and one large
// download, whose peak memory must not grow with its size.

#include "transfer/http_transfer.h"

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>
#include <string>

namespace orvendal {
namespace {

using test::NginxServer;
using test::TempDir;

// What the benchmarks share: a directory tree with one small and one large file, the server over
// it and the options that trust its certificate. Members are destroyed in reverse order, so the
// server goes before the tree it was given; keep `server` declared after `tree`.
struct Release {
    TempDir tree;
    TempDir downloads;
    std::unique_ptr<NginxServer> server;
    TransferOptions options;

    // 256 MiB, written as 256 blocks of 1 MiB. The loop writes whole blocks, so a size that is no
    // multiple of 1 MiB would give a larger file than LargeDownload reckons with.
    static constexpr std::size_t largeSize = 256u * 1024u * 1024u;

    Release()
    {
        initTransfers();
        tree.write("patch/small.txt", std::string(4096, 's'));
        {
            // An ofstream creates no directories, so patch/ has to exist by now, from the small
            // file's write. The inner scope closes and flushes the file before the server starts.
            std::ofstream large(tree.path() / "patch/large.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (std::size_t written = 0; written < largeSize; written += block.size())
                large.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        server = std::make_unique<NginxServer>(tree.path());
        options.extraCaBundle = test::TestCertificates::get().demoCaPem();
    }
};

// Built on the first call and kept until the process exits. The benchmarks call it ahead of their
// loops, which keeps writing 256 MiB and starting the server out of the measured time.
Release& release()
{
    static Release instance;
    return instance;
}

// Peak resident memory in KiB since the last reset.
long peakResidentKiB()
{
    // Takes the first word of each line as the key: "VmHWM:   20480 kB" gives 20480. Without such
    // a line, or without the file, the result is -1.
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        // Drops the rest of the line, so that the next word read is a key again.
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// Writing 5 sets the kernel's peak back to what is resident now. The temporary stream closes at
// the end of the statement, so the reset is done before the caller reads the peak. A failed write
// goes unreported and leaves the older, higher peak in place.
void resetPeakResident()
{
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
    // 4096 is the size of small.txt as Release writes it; change both together.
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
        // Right after the reset the peak is about the current use. With 20000 KiB here and 23000
        // after the download, the growth is 3000; the largest of the iterations is reported.
        long before = peakResidentKiB();
        std::atomic<std::int64_t> current{0};
        if (!downloadBinaryFile(url, path, &current, nullptr, r.options))
            state.SkipWithError("transfer failed");
        peakGrowth = std::max(peakGrowth, peakResidentKiB() - before);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Release::largeSize));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakGrowth);
}
BENCHMARK(LargeDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One speed limit of 2 MiB/s for eight downloads at once through one
// session (streams of one HTTP/2 connection), for 20 s: the rate all of
// them reach together, as a share of the limit (1.0: exactly the limit).
void LimitedDownloads(benchmark::State& state)
{
    auto& r = release();
    constexpr std::int64_t limit = 2 * 1024 * 1024;
    constexpr int streams = 8;
    constexpr std::int64_t each = 5 * 1024 * 1024; // 40 MiB in all: 20 s at the limit
    const std::string url = r.server->baseUrl() + "/patch/large.bin";
    double share = 0;
    for (auto _ : state) {
        TransferSession session;
        TransferPace pace;
        pace.setLimit(limit);
        TransferOptions options = r.options;
        options.session = &session;
        options.pace = &pace;
        std::atomic<std::int64_t> total{0};
        std::atomic<bool> failed{false};
        // Each download is ended once it has its share: the file is larger.
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < streams; ++n) {
            // `n` is captured by value because the loop goes on changing it while the threads run,
            // and it names each download's file.
            threads.emplace_back([&, n] {
                std::atomic<bool> stop{false};
                // A copy for each download, since each has its own stop flag; the session and pace
                // pointers in it still lead to the shared objects.
                TransferOptions own = options;
                own.stop = &stop;
                std::atomic<std::int64_t> current{0};
                DownloadRequest request;
                request.currentBytes = &current;
                request.runningTotal = &total;
                std::thread watcher([&] {
                    // Polling every 5 ms lets a download run somewhat past its 5 MiB. The share
                    // stays right, as it is worked out from the bytes counted in `total`.
                    while (current < each && !stop)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    stop = true;
                });
                const TransferResult result =
                    downloadBinaryFile(url, r.downloads.wide() + L"\\limited" + std::to_wstring(n), request, own);
                // Releases the watcher when the transfer ended before its share, as after a
                // failure; otherwise the join would wait forever.
                stop = true;
                watcher.join();
                // Being stopped is the expected end here, so only a result neither ok nor stopped
                // counts as a failure.
                if (!result.ok && !result.stopped)
                    failed = true;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed)
            state.SkipWithError("transfer failed");
        // 40 MiB in 20 s is 2 MiB/s, a share of 1.0; in 25 s it would be 0.8. The time runs from
        // before the first thread starts until the last is joined, so connecting counts too.
        share = static_cast<double>(total.load()) / seconds / static_cast<double>(limit);
        state.counters["seconds"] = seconds;
        state.counters["MiB"] = static_cast<double>(total.load()) / (1024.0 * 1024.0);
    }
    state.counters["rate_of_limit"] = share;
}
BENCHMARK(LimitedDownloads)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace orvendal

BENCHMARK_MAIN();
