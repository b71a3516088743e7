// Delta updates against a real server: a large file is rebuilt from the
// chunks it has and the ones it lacks, and every hostile or missing piece of
// chunk data ends in the gzip copy, never in a wrong installed file.

#include "update_server_fixture.h"

#include "repeated_chunks.h"
#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "chunks/chunker.h"
#include "support/peak_memory.h"
#include "support/test_certificates.h"

#include <filesystem>
#include <functional>
#include <random>
#include <set>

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

    std::string v1_;
};

TEST_F(ChunkUpdate, AFreshInstallTakesTheGzipCopy)
{
    // SetUp installed v1 into an empty directory: nothing there to take chunks from.
    EXPECT_EQ(chunkRequests(), std::multiset<std::string>{});
    EXPECT_EQ(requestedUnder("/patch/1/files/data/big.pak.gz").size(), 1u);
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
