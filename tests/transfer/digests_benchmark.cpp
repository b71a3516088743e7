// Throughput of the digest functions on this machine. Not a test: run it by
// hand (bench_digests) and read the bytes_per_second column.

#include "settings/build_settings.h"
#include "platform/text_encoding.h"
#include "support/temp_dir.h"
#include "transfer/digests.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <vector>

namespace orvendal {
namespace {

constexpr std::size_t bufferBytes = std::size_t{256} << 20;

std::vector<unsigned char> randomBuffer(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    std::mt19937_64 generator(42);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        auto word = generator();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    return bytes;
}

// One call over the whole buffer.
void crc32WholeBuffer(benchmark::State& state)
{
    static const std::vector<unsigned char> buffer = randomBuffer(bufferBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32Update(0, buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(crc32WholeBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Block by block, as the local file check feeds it.
void crc32ByBlocks(benchmark::State& state)
{
    static const std::vector<unsigned char> buffer = randomBuffer(bufferBytes);
    for (auto _ : state) {
        std::uint32_t crc = 0;
        for (std::size_t offset = 0; offset < buffer.size(); offset += digestBlockSize)
            crc = crc32Update(crc, buffer.data() + offset, digestBlockSize);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(crc32ByBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A file in the page cache, read and hashed in blocks.
void sha256OfCachedFile(benchmark::State& state)
{
    test::TempDir dir;
    std::vector<unsigned char> buffer = randomBuffer(bufferBytes);
    std::string content(buffer.begin(), buffer.end());
    buffer = {};
    std::filesystem::path path = dir.write("file", content);
    for (auto _ : state)
        benchmark::DoNotOptimize(fileSha256Hex(platform::fromUtf8(path.string())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(sha256OfCachedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace orvendal

BENCHMARK_MAIN();
