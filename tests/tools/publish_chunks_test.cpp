// orvendal-publish's chunk data, run as the real executable: the shared store,
// the chunk list and its indexes, read back with the engine's own chunk
// format code (what launchers will read it with), and verify's checks of it.

#include "tools/publish_process.h"

#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "chunks/chunker.h"
#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "transfer/signature.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::readFile;
using test::runPublisher;
using test::TempDir;
using test::writeFile;

std::string demoKey(const char* name)
{
    return (test::buildDirectory() / "demo-keys" / name).string();
}

std::string pseudoRandom(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

ProcessResult release(const fs::path& game, const fs::path& tree, int version, std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"release", "--game", game.string(), "--version", std::to_string(version),
                                  "--out", tree.string(), "--key", demoKey("first.key")};
    args.insert(args.end(), extra.begin(), extra.end());
    return runPublisher(args);
}

ProcessResult verify(const fs::path& tree)
{
    return runPublisher({"verify", "--tree", tree.string(), "--key", demoKey("first.pem")});
}

std::set<std::string> storedChunks(const fs::path& tree)
{
    std::set<std::string> names;
    for (const std::string& path : test::listTree(tree / "patch/chunks"))
        if (path.ends_with(".chunk"))
            names.insert(path);
    return names;
}

// The file `entry` describes, rebuilt from the store the way a launcher
// would: index by its digest, each chunk opened against its index entry.
std::string rebuild(const fs::path& tree, const chunks::ChunkListEntry& entry)
{
    const std::string index = readFile(tree / "patch" / chunks::indexStorePath(entry.index));
    EXPECT_EQ(index.size(), entry.indexSize);
    EXPECT_EQ(chunks::sha256Of(index.data(), index.size()), entry.index);
    chunks::ParsedIndex parsed = chunks::parseIndex(index);
    EXPECT_TRUE(parsed.index) << parsed.problem;
    if (!parsed.index)
        return {};
    EXPECT_EQ(parsed.index->fileSize, entry.size);
    std::string file;
    for (const chunks::ChunkEntry& chunk : parsed.index->chunks) {
        chunks::OpenedChunk opened = chunks::openChunk(readFile(tree / "patch" / chunks::chunkStorePath(chunk.digest)), chunk);
        EXPECT_TRUE(opened.data) << opened.problem;
        if (opened.data)
            file += *opened.data;
    }
    return file;
}

class PublishChunksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("game/big/archive.pak", archive_);
        dir_.write("game/exactly 1 MiB.dat", pseudoRandom(1u << 20, 2));
        dir_.write("game/just below.dat", pseudoRandom((1u << 20) - 1, 3));
        dir_.write("game/readme.txt", "small\n");
    }

    fs::path game() const { return dir_.path() / "game"; }
    fs::path tree() const { return dir_.path() / "tree"; }

    TempDir dir_;
    const std::string archive_ = pseudoRandom(3u << 20, 1);
};

TEST_F(PublishChunksTest, EveryFileOfAtLeastOneMebibyteIsIndexedAndRebuildsFromTheStore)
{
    ProcessResult published = release(game(), tree(), 1);
    ASSERT_EQ(published.exitCode, 0) << published.err;
    EXPECT_NE(published.err.find("chunk store: 2 files indexed in "), std::string::npos) << published.err;

    const std::string list = readFile(tree() / "patch/1/chunks.txt");
    EXPECT_TRUE(verifyWithKey(list, readFile(tree() / "patch/1/chunks.sig"), readFile(demoKey("first.pem"))));
    chunks::ParsedChunkList parsed = chunks::parseChunkList(list);
    EXPECT_TRUE(parsed.problems.empty());
    ASSERT_EQ(parsed.entries.size(), 2u) << list;
    EXPECT_EQ(parsed.entries[0].path, "big/archive.pak");
    EXPECT_EQ(parsed.entries[1].path, "exactly 1 MiB.dat");
    for (const chunks::ChunkListEntry& entry : parsed.entries) {
        const std::string content = readFile(game() / entry.path);
        EXPECT_EQ(entry.size, content.size());
        EXPECT_EQ(entry.sha256, chunks::sha256Of(content.data(), content.size()));
        EXPECT_TRUE(rebuild(tree(), entry) == content) << entry.path;
    }
    // Older launchers read the file list as before: five fields a line.
    for (const std::string line : {"big/archive.pak\t", "just below.dat\t", "readme.txt\t"})
        EXPECT_NE(readFile(tree() / "patch/1/checksums.txt").find(line), std::string::npos) << line;
    std::istringstream fileList(readFile(tree() / "patch/1/checksums.txt"));
    for (std::string line; std::getline(fileList, line);)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;

    runPublisher({"version", "--out", tree().string(), "--game-version", "1", "--key", demoKey("first.key")});
    ProcessResult verified = verify(tree());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
}

TEST_F(PublishChunksTest, NoChunksPublishesTheTreeOfOldAndNothingElse)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    ProcessResult plain = release(game(), dir_.path() / "plain", 1, {"--no-chunks"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find("chunk"), std::string::npos) << plain.err;
    EXPECT_EQ(test::listTree(dir_.path() / "plain/patch"),
              (std::vector<std::string>{"1", "1/checksums.sig", "1/checksums.txt", "1/files", "1/files/big",
                                        "1/files/big/archive.pak.gz", "1/files/exactly 1 MiB.dat.gz",
                                        "1/files/just below.dat.gz", "1/files/readme.txt.gz"}));
    EXPECT_EQ(readFile(dir_.path() / "plain/patch/1/checksums.txt"), readFile(tree() / "patch/1/checksums.txt"));
}

// Three versions share one store: each adds only the chunks none before had,
// and the summary says what a player one version behind fetches.
TEST_F(PublishChunksTest, LaterVersionsAddOnlyNewChunksAndSayWhatAnUpdateFetches)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    const std::set<std::string> first = storedChunks(tree());

    std::string changed = archive_;
    changed.insert(5000, pseudoRandom(4096, 9));
    for (std::size_t i = 0; i < 4096; ++i)
        changed[(2u << 20) + i] = 'x';
    dir_.write("game/big/archive.pak", changed);
    ProcessResult second = release(game(), tree(), 2);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::set<std::string> both = storedChunks(tree());
    EXPECT_TRUE(std::includes(both.begin(), both.end(), first.begin(), first.end())) << "the store only grows";
    const std::size_t added = both.size() - first.size();
    EXPECT_GE(added, 2u);
    EXPECT_LE(added, 5u) << "two changes touch a few chunks each, of about 50 in the file";
    EXPECT_NE(second.err.find("; " + std::to_string(added) + " chunks added ("), std::string::npos) << second.err;

    const std::string says = "a player on version 1: 1 changed files, fetches ";
    const std::size_t at = second.err.find(says);
    ASSERT_NE(at, std::string::npos) << second.err;
    std::size_t end = 0;
    const double fetched = std::stod(second.err.substr(at + says.size()), &end);
    const std::string rest = second.err.substr(at + says.size() + end);
    ASSERT_TRUE(rest.starts_with(" MB (")) << second.err;
    const double whole = std::stod(rest.substr(5));
    EXPECT_NE(rest.find(" MB as whole gzip copies)\n"), std::string::npos) << second.err;
    EXPECT_GT(fetched, 0.0);
    EXPECT_LT(fetched, whole / 4) << second.err;

    // Back to the first version's content: everything is in the store already.
    dir_.write("game/big/archive.pak", archive_);
    ProcessResult third = release(game(), tree(), 3);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(storedChunks(tree()), both);
    EXPECT_NE(third.err.find("; 0 chunks added (0.0 MB"), std::string::npos) << third.err;
    EXPECT_NE(third.err.find("a player on version 2: 1 changed files"), std::string::npos) << third.err;
    EXPECT_EQ(readFile(tree() / "patch/3/chunks.txt"), readFile(tree() / "patch/1/chunks.txt"));
}

// A rollback keeps delta updates: the old chunk list goes along, signed
// again, and names indexes the shared store still holds.
TEST_F(PublishChunksTest, RollbackCarriesTheChunkListAndRefusesOneWhoseIndexIsGone)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    dir_.write("game/big/archive.pak", pseudoRandom(3u << 20, 4));
    ASSERT_EQ(release(game(), tree(), 2).exitCode, 0);
    auto rollback = [&](const std::string& as) {
        return runPublisher({"rollback", "--out", tree().string(), "--to", "1", "--as", as, "--key", demoKey("first.key")});
    };
    ProcessResult rolled = rollback("3");
    ASSERT_EQ(rolled.exitCode, 0) << rolled.err;
    EXPECT_EQ(readFile(tree() / "patch/3/chunks.txt"), readFile(tree() / "patch/1/chunks.txt"));
    ASSERT_EQ(runPublisher({"version", "--out", tree().string(), "--game-version", "3", "--key", demoKey("first.key")}).exitCode, 0);
    ProcessResult verified = verify(tree());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // Launchers take the carried list for version 3: the document names its digest.
    const std::string carried = readFile(tree() / "patch/3/chunks.txt");
    EXPECT_NE(readFile(tree() / "patch/latest.txt")
                  .find("\nchunk_list_checksum=" + chunks::digestHex(*chunks::sha256Of(carried.data(), carried.size())) +
                        "\n"),
              std::string::npos);

    const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(tree() / "patch/1/chunks.txt"));
    ASSERT_FALSE(list.entries.empty());
    const fs::path index = tree() / "patch" / chunks::indexStorePath(list.entries[0].index);
    fs::remove(index);
    ProcessResult refused = rollback("4");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(index.string() + ": missing from the chunk store"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(tree() / "patch/4"));
}

// Chunk data that is missing or wrong, each a copy of a sound tree with one
// fault; verify names the file and fails.
TEST_F(PublishChunksTest, VerifyFindsMissingAndWrongChunkData)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    ASSERT_EQ(runPublisher({"version", "--out", tree().string(), "--game-version", "1", "--key", demoKey("first.key")}).exitCode, 0);
    const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(tree() / "patch/1/chunks.txt"));
    ASSERT_EQ(list.entries.size(), 2u);
    const chunks::ChunkListEntry& archive = list.entries[0];
    const std::string indexPath = "patch/" + chunks::indexStorePath(archive.index);
    const chunks::ChunkIndex index = *chunks::parseIndex(readFile(tree() / indexPath)).index;
    const std::string chunkPath = "patch/" + chunks::chunkStorePath(index.chunks[3].digest);

    auto signList = [&](const fs::path& copy, const std::string& text) {
        writeFile(copy / "patch/1/chunks.txt", text);
        ProcessResult signedList = test::runProcess({"openssl", "dgst", "-sha256", "-sign", demoKey("first.key"), "-out",
                                                     (copy / "patch/1/chunks.sig").string(),
                                                     (copy / "patch/1/chunks.txt").string()});
        ASSERT_EQ(signedList.exitCode, 0) << signedList.err;
    };
    auto flipByte = [](const fs::path& file) {
        std::string bytes = readFile(file);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        writeFile(file, bytes);
    };
    const std::string otherSha(64, 'a');
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    const Case cases[] = {
        {"a chunk missing", [&](const fs::path& copy) { fs::remove(copy / chunkPath); }, chunkPath + ": missing"},
        {"a chunk's content not its name", [&](const fs::path& copy) { flipByte(copy / chunkPath); }, chunkPath + ": "},
        {"the index missing", [&](const fs::path& copy) { fs::remove(copy / indexPath); }, indexPath + ": missing"},
        {"the index changed", [&](const fs::path& copy) { flipByte(copy / indexPath); },
         indexPath + ": SHA-256 differs from its name"},
        {"the list changed after signing",
         [&](const fs::path& copy) { flipByte(copy / "patch/1/chunks.txt"); }, "patch/1/chunks.txt: "},
        {"the list's signature missing", [&](const fs::path& copy) { fs::remove(copy / "patch/1/chunks.sig"); },
         "patch/1/chunks.sig: missing"},
        {"a signed list naming a file not published",
         [&](const fs::path& copy) {
             std::string text = readFile(copy / "patch/1/chunks.txt");
             signList(copy, text.replace(0, 3, "bog"));
         },
         "patch/1/chunks.txt: bog/archive.pak: not in the file list"},
        {"a signed list with the SHA-256 of other content",
         [&](const fs::path& copy) {
             std::string text = readFile(copy / "patch/1/chunks.txt");
             signList(copy, text.replace(text.find(chunks::digestHex(archive.sha256)), 64, otherSha));
         },
         "the chunks rebuild big/archive.pak with another SHA-256"},
        {"a signed list naming an index that is not there",
         [&](const fs::path& copy) {
             std::string text = readFile(copy / "patch/1/chunks.txt");
             signList(copy, text.replace(text.find(chunks::digestHex(archive.index)), 64, otherSha));
         },
         "patch/chunks/index/" + otherSha + ".index: missing"},
    };
    for (const Case& c : cases) {
        TempDir copy;
        fs::copy(tree(), copy.path() / "tree", fs::copy_options::recursive);
        c.damage(copy.path() / "tree");
        ProcessResult result = verify(copy.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }
}

} // namespace
} // namespace orvendal
