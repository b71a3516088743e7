#pragma once
// The contents the digest tests work on, and the references the gzip and
// sha256sum tools made of them (prepared fixtures of kind "digests", see
// support/fixture_makers.h). Contents are generated the same way on both
// systems; only the references come from the tools.

#include "settings/build_settings.h"
#include "support/prepared_fixtures.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvendal::test {

inline std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(generator());
    return bytes;
}

// Random bytes mixed with long runs, so that gzip really compresses and the
// stream holds both literal and matched blocks.
inline std::string mixedBytes(std::size_t size, unsigned seed)
{
    std::string bytes = randomBytes(size, seed);
    for (std::size_t i = 0; i < size; i += 4096)
        for (std::size_t j = i; j < std::min(size, i + 2048); ++j)
            bytes[j] = static_cast<char>('a' + (j / 512) % 26);
    return bytes;
}

struct NamedContent {
    std::string name;
    std::string content;
};

// Files whose CRC-32 is checked against the one gzip writes into its trailer
// (random bytes seeded with the size); each is packed as crc/<size>.gz.
inline std::vector<std::size_t> crcFileSizes()
{
    return {0, 1, digestBlockSize - 1, digestBlockSize, digestBlockSize + 1, 300007};
}

// Files whose SHA-256 is checked against sha256sum (random bytes seeded with
// the size), listed in sha256sums.txt as "<digest> <name>".
inline std::vector<NamedContent> sha256Cases()
{
    const std::pair<const char*, std::size_t> sizes[] = {
        {"empty", 0},
        {"one", 1},
        {"under-a-block", digestBlockSize - 1},
        {"one-block", digestBlockSize},
        {"over-a-block", digestBlockSize + 1},
        {"several-blocks", 3 * digestBlockSize + 7},
        {"caf\xC3\xA9 name", 1000},
    };
    std::vector<NamedContent> cases;
    for (const auto& [name, size] : sizes)
        cases.push_back({name, randomBytes(size, static_cast<unsigned>(size))});
    return cases;
}

// Contents packed by the gzip tool as gzip/<name>.gz.
inline std::vector<NamedContent> gzipCases()
{
    return {
        {"empty", ""},
        {"one-byte", "x"},
        {"text", "Line one\r\nLine two\n"},
        {"one-block-random", randomBytes(digestBlockSize, 1)},
        {"two-blocks-mixed", mixedBytes(2 * digestBlockSize, 2)},
        {"large-mixed", mixedBytes(1000003, 3)},
        // Two members joined into one file.
        {"first-member", mixedBytes(100000, 4)},
        {"second-member", "second member\n"},
        // Sources that the tests cut short or damage.
        {"to-truncate", mixedBytes(300000, 6)},
        {"to-corrupt", mixedBytes(300000, 7)},
        {"small", "content"},
    };
}

inline std::string gzipCase(const std::string& name)
{
    for (auto& c : gzipCases())
        if (c.name == name)
            return c.content;
    return {};
}

// What the gzip tool made of gzipCase(name).
inline std::string gzippedByTool(const std::string& name)
{
    return readFile(preparedFixtures("digests") / "gzip" / (name + ".gz"));
}

inline std::string crcFileByTool(std::size_t size)
{
    return readFile(preparedFixtures("digests") / "crc" / (std::to_string(size) + ".gz"));
}

// sha256sum's digest of the case `name`.
inline std::string sha256ByTool(const std::string& name)
{
    std::istringstream lines(readFile(preparedFixtures("digests") / "sha256sums.txt"));
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 65 && line.compare(65, std::string::npos, name) == 0)
            return line.substr(0, 64);
    return {};
}

} // namespace orvendal::test
