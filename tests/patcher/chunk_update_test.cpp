// Delta updates against a real server: a large file is rebuilt from the
// chunks it has and the ones it lacks, a new one installed from its chunks
// when they cost no more than its copy, a cut install taken up chunk by
// chunk, and every hostile or missing piece of chunk data ends in the gzip
// copy, never in a wrong installed file.

#include "update_server_fixture.h"

#include "repeated_chunks.h"
#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "chunks/chunker.h"
#include "support/peak_memory.h"
#include "support/process_io.h"
#include "support/small_file_system.h"
#include "support/test_certificates.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace orvendal::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* bigFile = "data/big.pak";

// Incompressible bytes, the same for the same seed.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// `from` with 4 KiB inserted at `insertAt` and 4 KiB overwritten at `overwriteAt`.
std::string edited(std::string from, std::size_t insertAt, std::size_t overwriteAt, unsigned seed)
{
    from.insert(insertAt, randomBytes(4096, seed));
    from.replace(overwriteAt, 4096, randomBytes(4096, seed + 1));
    return from;
}

std::set<chunks::Digest> chunkDigestsOf(const std::string& content)
{
    std::set<chunks::Digest> digests;
    chunks::Chunker chunker;
    auto emit = [&](std::span<const unsigned char> chunk) { digests.insert(*chunks::sha256Of(chunk.data(), chunk.size())); };
    chunker.feed(content.data(), content.size(), emit);
    chunker.finish(emit);
    return digests;
}

// One incompressible block `times` over: its gzip copy is as large as the
// file, its chunks (each fetched once) no larger than the block.
std::string repeatedBlock(std::size_t blockSize, int times, unsigned seed)
{
    const std::string block = randomBytes(blockSize, seed);
    std::string bytes;
    for (int i = 0; i < times; ++i)
        bytes += block;
    return bytes;
}

std::span<const unsigned char> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class ChunkUpdate : public UpdateServerFixture {
protected:
    void SetUp() override
    {
        UpdateServerFixture::SetUp();
        v1_ = randomBytes(6 << 20, 1);
        game_.write("readme.txt", "small files keep only their gzip copy\n");
        releaseBig(1, v1_);
        const RunOutcome install = runOnce();
        ASSERT_TRUE(install.result) << utf8Of(install.message);
        ASSERT_EQ(program(bigFile), v1_);
    }

    void releaseBig(int version, const std::string& content)
    {
        game_.write(bigFile, content);
        release(version, game_.path(), demoKey("first.key"));
        publishVersion(version, demoKey("first.key"));
    }

    fs::path patchDir() const { return tree_.path() / "patch"; }

    chunks::ChunkListEntry listed(int version) const
    {
        const chunks::ParsedChunkList list =
            chunks::parseChunkList(readFile(patchDir() / std::to_string(version) / "chunks.txt"));
        for (const chunks::ChunkListEntry& entry : list.entries)
            if (entry.path == "data\\big.pak" || entry.path == "data/big.pak")
                return entry;
        ADD_FAILURE() << "no chunk index published for " << bigFile;
        return {};
    }

    chunks::ChunkIndex indexOf(const chunks::ChunkListEntry& entry) const
    {
        return *chunks::parseIndex(readFile(patchDir() / chunks::indexStorePath(entry.index))).index;
    }

    // Rewrites version `version`'s chunk list with `entry` and signs it as the publisher would.
    void resignChunkList(int version, const chunks::ChunkListEntry& entry)
    {
        const fs::path dir = patchDir() / std::to_string(version);
        writeFile(dir / "chunks.txt", chunks::formatChunkList({entry}));
        sign(dir / "chunks.txt", dir / "chunks.sig", demoKey("first.key"));
        rebindLists(version, demoKey("first.key"));
    }

    // The update's requests under patch/chunks/ and the bytes nginx sent for them.
    std::multiset<std::string> chunkRequests(std::int64_t* bytes = nullptr) const
    {
        std::multiset<std::string> paths;
        if (bytes)
            *bytes = 0;
        for (const ServedRequest& request : server_->requests())
            if (request.path.rfind("/patch/chunks/", 0) == 0) {
                paths.insert(request.path);
                if (bytes)
                    *bytes += request.bodyBytes;
            }
        return paths;
    }

    // Updates the install (at v1) to `version`, whose big file is `content`,
    // and expects exactly the new index and the chunks that neither v1 nor
    // `alsoOnDisk` hold, each once, with the progress counting those bytes;
    // and v1's index, which places the chunks of the installed file, when
    // the record of the installed files vouches that it is v1's
    // (`recordVouches`). Returns the bytes nginx sent for them.
    std::int64_t expectUpdateFetchesOnlyMissingChunks(int version, const std::string& content, bool recordVouches,
                                                      const std::string& alsoOnDisk = {})
    {
        server_->clearRequests();
        Patcher patcher(environment());
        const RunOutcome outcome = runPatcher(patcher);
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_EQ(program(bigFile), content);
        EXPECT_TRUE(requestedUnder("/patch/" + std::to_string(version) + "/files/data/big").empty());

        const chunks::ChunkListEntry entry = listed(version);
        std::set<chunks::Digest> have = chunkDigestsOf(v1_);
        have.merge(chunkDigestsOf(alsoOnDisk));
        std::multiset<std::string> expected{"/patch/" + chunks::indexStorePath(entry.index)};
        if (recordVouches)
            expected.insert("/patch/" + chunks::indexStorePath(listed(1).index));
        for (const chunks::Digest& digest : chunkDigestsOf(content))
            if (!have.count(digest))
                expected.insert("/patch/" + chunks::chunkStorePath(digest));
        std::int64_t sent = 0;
        EXPECT_EQ(chunkRequests(&sent), expected);
        // The bars ran over what was fetched, not over the file's gzip copy.
        EXPECT_EQ(patcher.bytesDone.load(), sent);
        EXPECT_EQ(patcher.bytesTotal.load(), sent);
        EXPECT_TRUE(boxes().empty());
        return sent;
    }

    std::int64_t gzipSize(int version) const
    {
        return static_cast<std::int64_t>(
            fs::file_size(patchDir() / std::to_string(version) / "files/data/big.pak.gz"));
    }

    // What a launcher fetches from the store to make version `version`'s big
    // file from chunks when `onDisk` is all it has: the index, and each
    // chunk `onDisk` lacks once. `cost` gets the bytes they are stored in.
    std::multiset<std::string> chunksToFetch(int version, const std::string& onDisk = {},
                                             std::int64_t* cost = nullptr) const
    {
        const chunks::ChunkListEntry entry = listed(version);
        const std::set<chunks::Digest> have = chunkDigestsOf(onDisk);
        std::multiset<std::string> paths{"/patch/" + chunks::indexStorePath(entry.index)};
        std::int64_t bytes = static_cast<std::int64_t>(entry.indexSize);
        std::set<chunks::Digest> counted;
        for (const chunks::ChunkEntry& chunk : indexOf(entry).chunks)
            if (!have.count(chunk.digest) && counted.insert(chunk.digest).second) {
                paths.insert("/patch/" + chunks::chunkStorePath(chunk.digest));
                bytes += chunk.compressedSize;
            }
        if (cost)
            *cost = bytes;
        return paths;
    }

    // Version `version` as a publisher that writes no gzip copy of a file it
    // has chunk data for lists the big file: with a copy of 0 bytes, which
    // the server does not have.
    void dropCopy(int version)
    {
        const fs::path dir = patchDir() / std::to_string(version);
        std::istringstream lines(readFile(dir / "checksums.txt"));
        std::string list;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("data\\big.pak\t", 0) == 0 || line.rfind("data/big.pak\t", 0) == 0) {
                const std::size_t size = line.find('\t') + 1;
                const std::size_t copy = line.find('\t', size) + 1;
                line = line.substr(0, copy) + "0" + line.substr(line.find('\t', copy));
            }
            list += line + "\n";
        }
        writeFile(dir / "checksums.txt", list);
        sign(dir / "checksums.txt", dir / "checksums.sig", demoKey("first.key"));
        rebindLists(version, demoKey("first.key"));
        fs::remove(dir / "files/data/big.pak.gz");
    }

    // A player installing the game afresh.
    void emptyProgram()
    {
        fs::remove_all(program_.path());
        fs::create_directories(program_.path());
    }

    // What the update left beside the installed files: nothing.
    void expectNothingBeside() const
    {
        for (const std::string& name : listTree(program_.path())) {
            EXPECT_EQ(name.find(".orvendal-"), std::string::npos) << name;
            EXPECT_FALSE(name.ends_with(".gz")) << name;
        }
    }

    std::string v1_;
};

// A new file comes from its chunks when they and their index cost no more
// than its gzip copy, and from the copy otherwise; a file whose version
// published no copy comes from its chunks whatever they cost.
TEST_F(ChunkUpdate, AFreshInstallTakesTheChunksWhenTheyCostNoMoreThanTheCopy)
{
    const struct {
        const char* name;
        std::string content;
        bool copyPublished;
        bool fromChunks;
    } cases[] = {
        {"incompressible: the chunks and their index cost a little more", randomBytes(6 << 20, 31), true, false},
        {"a block repeated: each chunk is fetched once", repeatedBlock(3 << 19, 4, 32), true, true},
        {"no copy published", randomBytes(6 << 20, 33), false, true},
    };
    int version = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        releaseBig(++version, c.content);
        std::int64_t cost = 0;
        const std::multiset<std::string> chunks = chunksToFetch(version, {}, &cost);
        if (c.copyPublished) {
            ASSERT_EQ(cost <= gzipSize(version), c.fromChunks) << "the case needs another content: " << cost;
        } else {
            dropCopy(version);
        }
        emptyProgram();
        server_->clearRequests();
        Patcher patcher(environment());
        const RunOutcome outcome = runPatcher(patcher);
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_TRUE(program(bigFile) == c.content);
        EXPECT_EQ(requestedUnder("/patch/" + std::to_string(version) + "/files/data/big").size(),
                  c.fromChunks ? 0u : 1u);
        // Only the index, to learn what the chunks cost, when the copy costs less.
        const std::multiset<std::string> index{"/patch/" + chunks::indexStorePath(listed(version).index)};
        EXPECT_EQ(chunkRequests(), c.fromChunks ? chunks : index);
        EXPECT_EQ(patcher.bytesDone.load(), patcher.bytesTotal.load());
        EXPECT_TRUE(boxes().empty());
        expectNothingBeside();
    }
}

// A fresh install, from chunks or from a copy unpacked as it arrives, writes
// each byte once: no gzip copy beside the file.
TEST_F(ChunkUpdate, AFreshInstallWritesEachByteOnce)
{
    if (RunTool::get().forWindows())
        GTEST_SKIP() << "the counters are Linux's";
    const std::string chunked = repeatedBlock(3 << 19, 4, 34);
    const std::string incompressible = randomBytes(10 << 20, 35);
    game_.write("data/other.pak", incompressible);
    releaseBig(2, chunked);
    std::int64_t cost = 0;
    chunksToFetch(2, {}, &cost);
    ASSERT_LE(cost, gzipSize(2)) << "the big file must come from its chunks";
    emptyProgram();
    const std::vector<std::string> words{RunTool::get().program().string(), "--dir", program_.path().string(),
                                         "--server", baseUrl(), "--key", demoKey("first.pem").string(), "--ca",
                                         TestCertificates::get().demoCaCertificate().string()};
    std::string output;
    ProcessIo io;
    ASSERT_EQ(runCommandCountingIo(words, &output, &io), 0) << output;
    EXPECT_TRUE(program(bigFile) == chunked);
    EXPECT_TRUE(program("data/other.pak") == incompressible);
    const auto installed = static_cast<std::int64_t>(chunked.size() + incompressible.size());
    if (io.writeBytes < installed)
        GTEST_SKIP() << "this file system counts no writes: " << io.writeBytes << " bytes";
    // Twice the size were a copy written beside each file; the launcher's
    // own files (settings, record, log) take a few KiB.
    EXPECT_LE(io.writeBytes, installed + installed / 10) << output;
    expectNothingBeside();
}

// A run stopped in the middle of an install keeps what it wrote of the file,
// whether from chunks or from a copy unpacked as it arrived: the next run
// takes it up chunk by chunk and fetches only the chunks it does not hold.
TEST_F(ChunkUpdate, AStoppedInstallIsTakenUpChunkByChunk)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"from chunks", repeatedBlock(3 << 20, 2, 36)},
        {"from a copy unpacked as it arrived", randomBytes(6 << 20, 37)},
    };
    const std::string staging = std::string(bigFile) + ".orvendal-new";
    int version = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        releaseBig(++version, c.content);
        emptyProgram();
        // Slow enough to be stopped in the middle.
        server_ = std::make_unique<NginxServer>(NginxServer::Options{
            .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 512 * 1024});
        {
            Patcher patcher(environment());
            std::thread run([&] { runPatcher(patcher); });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (patcher.bytesDone < (1 << 20) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            patcher.stopRequested = true;
            run.join();
            EXPECT_EQ(patcher.statusMessage.get(), L"Update stopped.");
        }
        ASSERT_TRUE(fs::exists(program_.path() / staging));
        const std::string kept = program(staging);
        EXPECT_LT(kept.size(), c.content.size());
        EXPECT_TRUE(c.content.compare(0, kept.size(), kept) == 0) << "not the start of the new file";
        EXPECT_LT(chunksToFetch(version, kept).size(), chunksToFetch(version).size()) << kept.size() << " bytes kept";
        EXPECT_FALSE(fs::exists(program_.path() / bigFile));

        server_ = std::make_unique<NginxServer>(tree_.path());
        const RunOutcome outcome = runOnce();
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_TRUE(program(bigFile) == c.content);
        EXPECT_TRUE(requestedUnder("/patch/" + std::to_string(version) + "/files/data/big").empty());
        EXPECT_EQ(chunkRequests(), chunksToFetch(version, kept));
        EXPECT_TRUE(boxes().empty());
        expectNothingBeside();
    }
}

// A disk that fills in the middle of an install keeps what was written of
// the file, as a stop does, whether from chunks or from a copy unpacked as it
// arrived: the run ends for the full disk, and once room is freed the next
// run fetches only the chunks the kept start does not hold.
TEST_F(ChunkUpdate, AnInstallAFullDiskCutShortIsTakenUpChunkByChunk)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"from chunks", repeatedBlock(3 << 20, 2, 38)},
        {"from a copy unpacked as it arrived", randomBytes(6 << 20, 39)},
    };
    const std::string staging = std::string(bigFile) + ".orvendal-new";
    int version = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        releaseBig(++version, c.content);
        emptyProgram();
        SmallFileSystem disk(16 << 20, program_.path());
        // Slow enough that the disk fills in the middle.
        server_ = std::make_unique<NginxServer>(NginxServer::Options{
            .root = tree_.path(), .certificate = TestCertificates::get().trusted(), .bytesPerSecond = 1024 * 1024});
        {
            Patcher patcher(environment());
            std::atomic<bool> filled{false};
            std::thread run([&] { runPatcher(patcher); });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            std::error_code error;
            while (fs::file_size(program_.path() / staging, error) < (1u << 20) || error) {
                if (std::chrono::steady_clock::now() > until)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            disk.fill();
            run.join();
            EXPECT_EQ(patcher.state, PatcherState::LocalFilesFailed);
            EXPECT_TRUE(patcher.outOfSpace);
            EXPECT_EQ(patcher.statusMessage.get(),
                      L"The game was not updated and might not work properly:\nNot enough disk space to update the game.");
        }
        ASSERT_TRUE(fs::exists(program_.path() / staging));
        const std::string kept = program(staging);
        EXPECT_GE(kept.size(), 1u << 20);
        EXPECT_LT(kept.size(), c.content.size());
        EXPECT_TRUE(c.content.compare(0, kept.size(), kept) == 0) << "not the start of the new file";
        EXPECT_LT(chunksToFetch(version, kept).size(), chunksToFetch(version).size()) << kept.size() << " bytes kept";
        EXPECT_FALSE(fs::exists(program_.path() / bigFile));

        fs::remove(disk.path() / "filler");
        server_ = std::make_unique<NginxServer>(tree_.path());
        const RunOutcome outcome = runOnce();
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_TRUE(program(bigFile) == c.content);
        EXPECT_TRUE(requestedUnder("/patch/" + std::to_string(version) + "/files/data/big").empty());
        EXPECT_EQ(chunkRequests(), chunksToFetch(version, kept));
        EXPECT_TRUE(boxes().empty());
        expectNothingBeside();
    }
}

TEST_F(ChunkUpdate, AnUpdateFetchesOnlyTheChangedChunks)
{
    const std::string v2 = edited(v1_, 5000, 3 << 20, 2);
    releaseBig(2, v2);
    EXPECT_LT(expectUpdateFetchesOnlyMissingChunks(2, v2, true), gzipSize(2) / 10);
    EXPECT_EQ(program("Orvendal.ini"), "2");
}

TEST_F(ChunkUpdate, AnInstallTwoVersionsBehindFetchesOnlyWhatItLacks)
{
    const std::string v2 = edited(v1_, 5000, 3 << 20, 2);
    releaseBig(2, v2);
    const std::string v3 = edited(v2, 2 << 20, 5 << 20, 4);
    releaseBig(3, v3);
    EXPECT_LT(expectUpdateFetchesOnlyMissingChunks(3, v3, true), gzipSize(3) / 10);
}

// The installed version's chunk index places the chunks of a file the
// record vouches for; when it cannot be had, or is not that version's own,
// the file is cut instead, and still rebuilt from the chunks it lacks.
TEST_F(ChunkUpdate, WithoutTheInstalledVersionsIndexTheInstalledFileIsCut)
{
    // Version 1's document, to install it again before each case.
    const std::string v1Document = readFile(patchDir() / "latest.txt");
    const std::string v1Signature = readFile(patchDir() / "latest.sig");
    const std::string v2 = edited(v1_, 5000, 3 << 20, 2);
    releaseBig(2, v2);
    const fs::path v1List = patchDir() / "1/chunks.txt";
    const fs::path v1Index = patchDir() / chunks::indexStorePath(listed(1).index);
    const fs::path v2Index = patchDir() / chunks::indexStorePath(listed(2).index);
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"its chunk list gone", [&] { fs::remove(v1List); }},
        {"its chunk list another than its version document bound",
         [&] {
             writeFile(v1List, chunks::formatChunkList({listed(2)}));
             sign(v1List, patchDir() / "1/chunks.sig", demoKey("first.key"));
         }},
        {"its index gone", [&] { fs::remove(v1Index); }},
        {"its index another", [&] { writeFile(v1Index, readFile(v2Index)); }},
    };
    TempDir pristine;
    fs::copy(patchDir(), pristine.path() / "patch", fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(patchDir());
        fs::copy(pristine.path() / "patch", patchDir(), fs::copy_options::recursive);
        const std::string v2Document = readFile(patchDir() / "latest.txt");
        const std::string v2Signature = readFile(patchDir() / "latest.sig");
        // v1 installed afresh, with its record.
        writeFile(patchDir() / "latest.txt", v1Document);
        writeFile(patchDir() / "latest.sig", v1Signature);
        fs::remove_all(program_.path() / "data");
        program_.write("Orvendal.ini", "0");
        ASSERT_TRUE(runOnce().result);
        ASSERT_TRUE(program(bigFile) == v1_);
        writeFile(patchDir() / "latest.txt", v2Document);
        writeFile(patchDir() / "latest.sig", v2Signature);
        c.spoil();
        server_->clearRequests();

        const RunOutcome outcome = runOnce();
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_TRUE(program(bigFile) == v2);
        EXPECT_TRUE(requestedUnder("/patch/2/files/data/big").empty()) << "not rebuilt";
        EXPECT_TRUE(boxes().empty());
    }
}

// A killed run leaves the start of the new file in its staging file; the
// next run fetches none of the chunks found there, and trusts none it cannot
// verify. A run killed twice leaves a staging file and the one set aside
// before it: the longer start is kept.
TEST_F(ChunkUpdate, AKilledRunsStagingFileSparesTheChunksItHolds)
{
    // 3 MiB that v1 lacks near the start: a start of the new file spares
    // many fetches.
    const std::string v2 = v1_.substr(0, 1 << 20) + randomBytes(3 << 20, 7) + v1_.substr(1 << 20);
    releaseBig(2, v2);
    const std::string staging = std::string(bigFile) + ".orvendal-new";
    const std::string setAside = std::string(bigFile) + ".orvendal-partial";
    const std::string longStart = v2.substr(0, 3 << 20);
    const std::string shortStart = v2.substr(0, 3 << 19);

    const struct {
        const char* name;
        std::string staging;  // empty: none
        std::string setAside; // empty: none
        std::string heldOnDisk;
    } cases[] = {
        {"the start of the new file", longStart, "", longStart},
        {"bytes of any other origin", randomBytes(4 << 20, 8), "", ""},
        {"killed twice, the later run sooner", shortStart, longStart, longStart},
        {"killed twice, the later run later", longStart, shortStart, longStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        program_.write(bigFile, v1_);
        program_.write("Orvendal.ini", "1");
        for (const auto& [name, content] : {std::pair{staging, c.staging}, std::pair{setAside, c.setAside}})
            if (!content.empty())
                program_.write(name, content);
        // Written anew, the file is read and cut.
        const std::int64_t sent = expectUpdateFetchesOnlyMissingChunks(2, v2, false, c.heldOnDisk);
        // The held start is 2 of the 3 MiB v1 lacks.
        EXPECT_EQ(sent < (2 << 20), !c.heldOnDisk.empty()) << sent;
        EXPECT_FALSE(fs::exists(program_.path() / staging));
        EXPECT_FALSE(fs::exists(program_.path() / setAside));
    }
}

TEST_F(ChunkUpdate, HostileOrMissingChunkDataEndsInTheGzipCopy)
{
    const std::string v2 = edited(v1_, 5000, 3 << 20, 2);
    releaseBig(2, v2);
    const chunks::ChunkListEntry entry = listed(2);
    const chunks::ChunkIndex index = indexOf(entry);
    // The first chunk the install lacks, and where it lies in the index.
    const std::set<chunks::Digest> have = chunkDigestsOf(v1_);
    std::size_t needed = 0;
    while (have.count(index.chunks[needed].digest))
        ++needed;
    ASSERT_LT(needed + 1, index.chunks.size());
    const chunks::ChunkEntry& missing = index.chunks[needed];
    const fs::path missingPath = patchDir() / chunks::chunkStorePath(missing.digest);
    const fs::path indexPath = patchDir() / chunks::indexStorePath(entry.index);

    const struct {
        const char* name;
        std::function<void()> spoil;
        bool fetchesChunkData; // whether the launcher gets as far as the store
    } cases[] = {
        {"a chunk whose content does not match its name",
         [&] {
             std::size_t offset = 0;
             for (std::size_t i = 0; i < needed; ++i)
                 offset += index.chunks[i].size;
             std::string plain = v2.substr(offset, missing.size);
             plain[plain.size() / 2] ^= 0x5a;
             const std::string forged = *chunks::deflateChunk(bytesOf(plain), 9);
             ASSERT_EQ(forged.size(), missing.compressedSize) << "the forgery must fail on its digest alone";
             writeFile(missingPath, forged);
         },
         true},
        {"an index naming a chunk of the wrong size",
         [&] {
             chunks::ChunkIndex wrong = index;
             wrong.chunks[needed].size += 1;
             wrong.chunks[needed + 1].size -= 1;
             const std::string bytes = chunks::encodeIndex(wrong);
             chunks::ChunkListEntry changed = entry;
             changed.index = *chunks::sha256Of(bytes.data(), bytes.size());
             changed.indexSize = bytes.size();
             writeFile(patchDir() / chunks::indexStorePath(changed.index), bytes);
             resignChunkList(2, changed);
         },
         true},
        {"an endless chunk", [&] { writeFile(missingPath, randomBytes(8 << 20, 9)); }, true},
        {"an index over its cap",
         [&] { writeFile(indexPath, readFile(indexPath) + randomBytes(1 << 20, 10)); }, true},
        {"a signed list naming an index that is not there", [&] { fs::remove(indexPath); }, true},
        {"a chunk that is not there", [&] { fs::remove(missingPath); }, true},
        {"a chunk list whose signature does not verify",
         [&] { sign(patchDir() / "2/chunks.txt", patchDir() / "2/chunks.sig", thirdKey()); }, false},
        {"a version without chunk data",
         [&] {
             fs::remove(patchDir() / "2/chunks.txt");
             fs::remove(patchDir() / "2/chunks.sig");
         },
         false},
    };

    TempDir pristine;
    fs::copy(patchDir(), pristine.path() / "patch", fs::copy_options::recursive);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(patchDir());
        fs::copy(pristine.path() / "patch", patchDir(), fs::copy_options::recursive);
        c.spoil();
        program_.write(bigFile, v1_);
        program_.write("Orvendal.ini", "1");
        // What a killed run left goes whichever way the file comes.
        program_.write(std::string(bigFile) + ".orvendal-new", randomBytes(1 << 20, 11));
        server_->clearRequests();

        const RunOutcome outcome = runOnce();
        EXPECT_TRUE(outcome.result) << utf8Of(outcome.message);
        EXPECT_EQ(program(bigFile), v2);
        EXPECT_EQ(requestedUnder("/patch/2/files/data/big.pak.gz").size(), 1u);
        EXPECT_EQ(!chunkRequests().empty(), c.fetchesChunkData);
        EXPECT_TRUE(boxes().empty());
        EXPECT_FALSE(fs::exists(program_.path() / "data/big.pak.orvendal-new"));
        EXPECT_FALSE(fs::exists(program_.path() / "data/big.pak.orvendal-partial"));
    }
}

// An index that names the same chunks twice, half the file apart (an
// archive holding a region twice, or a hostile signing server making a
// rebuild hold what it can: 256 KiB of memory per few hundred bytes sent):
// each chunk is fetched once, the file is rebuilt, and orvendal-run needs no
// more memory for it than a bounded amount above a run that rebuilds nothing.
TEST_F(ChunkUpdate, ARebuildHoldsABoundedAmountWhateverTheIndexRepeats)
{
    // 96 MiB of chunks apart from their second use: more than the 64 MiB a
    // rebuild may hold.
    constexpr std::size_t chunkCount = 384;
    constexpr std::int64_t bound = std::int64_t{64} << 20;
    const std::vector<std::string> words{RunTool::get().program().string(), "--dir", program_.path().string(),
                                         "--server", baseUrl(), "--key", demoKey("first.pem").string(), "--ca",
                                         TestCertificates::get().demoCaCertificate().string()};
    // What a run needs that checks every file and changes none.
    std::vector<std::string> repair = words;
    repair.push_back("--repair");
    std::string output;
    std::int64_t checking = 0;
    ASSERT_EQ(runCommandMeasuringMemory(repair, &output, &checking), 0) << output;

    const std::string v2 = repeatedChunks(chunkCount, true);
    releaseBig(2, v2);
    const chunks::ChunkListEntry entry = listed(2);
    ASSERT_TRUE(namesEachChunkTwice(indexOf(entry), chunkCount, true)) << "the publisher cut the file otherwise";
    server_->clearRequests();
    std::int64_t rebuilding = 0;
    ASSERT_EQ(runCommandMeasuringMemory(words, &output, &rebuilding), 0) << output;
    EXPECT_TRUE(program(bigFile) == v2);
    EXPECT_TRUE(requestedUnder("/patch/2/files/data/big").empty());
    // The new index, the installed version's and each chunk once.
    EXPECT_EQ(chunkRequests().size(), chunkCount + 2);
    EXPECT_LE(rebuilding - checking, bound) << "peak resident memory: " << rebuilding << " bytes rebuilding, "
                                            << checking << " checking";
}

} // namespace
} // namespace orvendal::test
