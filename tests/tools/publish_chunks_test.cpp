// orvendal-publish's chunk data, run as the real executable: the shared store,
// the chunk list and its indexes, read back with the engine's own chunk
// format code (what launchers will read it with), and verify's checks of it.

#include "tools/publish_process.h"
#include "tools/publish_inputs.h"

#include "chunks/chunk_codec.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "chunks/chunker.h"
#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::demoKey;
using test::ProcessResult;
using test::pseudoRandom;
using test::readFile;
using test::runPublisher;
using test::TempDir;
using test::writeFile;

// Runs the release command and hands back its result unchecked, so a caller can also expect a
// refusal, as the test with two conflicting options does. The tree at `tree` is added to, not
// cleared: tests build histories by calling this several times with rising version numbers.
ProcessResult release(const fs::path& game, const fs::path& tree, int version, std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"release", "--game", game.string(), "--version", std::to_string(version),
                                  "--out", tree.string(), "--key", demoKey("first.key")};
    // Extra options go after the fixed ones, so a test can append a flag alone or a flag with its
    // value, such as --threads and 2, as separate arguments.
    args.insert(args.end(), extra.begin(), extra.end());
    return runPublisher(args);
}

// Checks with first.pem what release signed with first.key; the two must stay a pair. In these
// tests exit code 0 means a sound tree and 3 means that faults were found, which verify lists on
// its standard output.
ProcessResult verify(const fs::path& tree)
{
    return runPublisher({"verify", "--tree", tree.string(), "--key", demoKey("first.pem")});
}

// Text-like bytes: they compress, and deflate refers back across the copy's
// blocks.
std::string textLike(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"castle ", "pine ", "ridge ", "lantern ", "orvendal ", "map\n", "sound "};
    std::string text;
    std::uint32_t state = seed;
    while (text.size() < size) {
        // A linear congruential step in 32-bit unsigned arithmetic, where overflow wraps by
        // definition. The text depends on the seed alone and is the same on each run and platform.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the word is picked from
        // the high half of the state. The remainder by the seven words gives an index from 0 to 6.
        text += words[(state >> 16) % std::size(words)];
    }
    // The last word may run past the requested size; cutting it off gives exactly `size` bytes,
    // which the test with a file of four whole blocks depends on.
    text.resize(size);
    return text;
}

// Every path under `root` with its content ("<dir>" for a directory).
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    // Keyed by path relative to the root, so trees in different places compare equal when names
    // and bytes match. A missing file, an extra empty directory or a single changed byte makes two
    // snapshots differ.
    std::map<std::string, std::string> files;
    for (const std::string& path : test::listTree(root))
        files[path] = fs::is_directory(root / path) ? "<dir>" : readFile(root / path);
    return files;
}

// Writes `text` as the document `file` of a tree and signs it with the demo
// key, as a publisher's mistake signed with the right key would be.
void writeSigned(const fs::path& file, const std::string& text)
{
    writeFile(file, text);
    std::string signature = file.string();
    // Swaps the last three characters of the path, so chunks.txt gets its signature in chunks.sig
    // beside it. The file name must therefore end in an extension of three letters.
    signature.replace(signature.size() - 3, 3, "sig");
    ProcessResult signedDocument =
        test::runProcess({"openssl", "dgst", "-sha256", "-sign", demoKey("first.key"), "-out", signature, file.string()});
    // A failed ASSERT leaves this helper, not the test that called it, and it needs a function
    // returning void. The test is still marked as failed.
    ASSERT_EQ(signedDocument.exitCode, 0) << signedDocument.err;
}

// Returns a sorted set, which std::includes needs when two states of the store are compared.
// Indexes live under the same directory but end in .index, so the suffix test keeps them out of
// the counts.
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
    // The index is checked against its digest before it is parsed, so wrong bytes in the store
    // show up as such and not just as a parse problem.
    EXPECT_EQ(chunks::sha256Of(index.data(), index.size()), entry.index);
    chunks::ParsedIndex parsed = chunks::parseIndex(index);
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the empty return below keeps the missing index from being dereferenced.
    EXPECT_TRUE(parsed.index) << parsed.problem;
    if (!parsed.index)
        return {};
    EXPECT_EQ(parsed.index->fileSize, entry.size);
    std::string file;
    for (const chunks::ChunkEntry& chunk : parsed.index->chunks) {
        // The store path comes from the digest in the index entry, and the same entry is passed
        // along for the chunk to be checked against. Chunks are appended in index order, which is
        // the order of the file's content.
        chunks::OpenedChunk opened = chunks::openChunk(readFile(tree / "patch" / chunks::chunkStorePath(chunk.digest)), chunk);
        EXPECT_TRUE(opened.data) << opened.problem;
        // A chunk that does not open is left out and the loop goes on, so further bad chunks are
        // reported too. The result then comes out short and the caller's comparison with the real
        // content fails as well.
        if (opened.data)
            file += *opened.data;
    }
    return file;
}

// Each test gets a fresh fixture, and so its own temporary directory with the same four game
// files. Tests may change the game or damage the tree without affecting one another.
class PublishChunksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_.write("game/big/archive.pak", archive_);
        // The sizes sit on both sides of the limit: 1u << 20 is 1048576 bytes and must be indexed,
        // while the next file has 1048575 and must not be. Different seeds keep the files from
        // having content in common, which would blur the counts of added chunks.
        dir_.write("game/exactly 1 MiB.dat", pseudoRandom(1u << 20, 2));
        dir_.write("game/just below.dat", pseudoRandom((1u << 20) - 1, 3));
        dir_.write("game/readme.txt", "small\n");
    }

    fs::path game() const { return dir_.path() / "game"; }
    fs::path tree() const { return dir_.path() / "tree"; }

    TempDir dir_;
    // Kept constant so that a test can edit a copy and later write the first version's content
    // back. It is initialised before SetUp runs, which writes it to disk.
    const std::string archive_ = pseudoRandom(3u << 20, 1);
};

TEST_F(PublishChunksTest, EveryFileOfAtLeastOneMebibyteIsIndexedAndRebuildsFromTheStore)
{
    ProcessResult published = release(game(), tree(), 1);
    ASSERT_EQ(published.exitCode, 0) << published.err;
    // Two of the four files reach the limit: the 3 MiB archive and the one of 1 MiB exactly.
    EXPECT_NE(published.err.find("chunk store: 2 files indexed in "), std::string::npos) << published.err;

    const std::string list = readFile(tree() / "patch/1/chunks.txt");
    // The signature covers the bytes of the list as stored, so the text is checked as read, before
    // any parsing.
    EXPECT_TRUE(verifyWithKey(list, readFile(tree() / "patch/1/chunks.sig"), readFile(demoKey("first.pem"))));
    chunks::ParsedChunkList parsed = chunks::parseChunkList(list);
    EXPECT_TRUE(parsed.problems.empty());
    // Stops the test on a wrong count, since the next lines index both entries. Their order is
    // also part of the check: big/ comes before exactly.
    ASSERT_EQ(parsed.entries.size(), 2u) << list;
    EXPECT_EQ(parsed.entries[0].path, "big/archive.pak");
    EXPECT_EQ(parsed.entries[1].path, "exactly 1 MiB.dat");
    for (const chunks::ChunkListEntry& entry : parsed.entries) {
        const std::string content = readFile(game() / entry.path);
        EXPECT_EQ(entry.size, content.size());
        EXPECT_EQ(entry.sha256, chunks::sha256Of(content.data(), content.size()));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, here
        // megabytes of binary data.
        EXPECT_TRUE(rebuild(tree(), entry) == content) << entry.path;
    }
    // Older launchers read the file list as before: five fields a line.
    for (const std::string line : {"big/archive.pak\t", "just below.dat\t", "readme.txt\t"})
        EXPECT_NE(readFile(tree() / "patch/1/checksums.txt").find(line), std::string::npos) << line;
    std::istringstream fileList(readFile(tree() / "patch/1/checksums.txt"));
    for (std::string line; std::getline(fileList, line);)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;

    // Points the tree at version 1 before verify runs, so the whole of what a launcher would
    // follow is in place.
    runPublisher({"version", "--out", tree().string(), "--game-version", "1", "--key", demoKey("first.key")});
    ProcessResult verified = verify(tree());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
}

TEST_F(PublishChunksTest, NoChunksPublishesTheTreeOfOldAndNothingElse)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    ProcessResult plain = release(game(), dir_.path() / "plain", 1, {"--no-chunks"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The summary must not mention chunks at all, so the bare word is searched for and not one
    // particular message.
    EXPECT_EQ(plain.err.find("chunk"), std::string::npos) << plain.err;
    // The stored signature is named after the SHA-256 of the file list, so the list is read back
    // to work out the expected name below.
    const std::string list = readFile(dir_.path() / "plain/patch/1/checksums.txt");
    // Comparing the complete listing also proves absence: a chunks directory, a chunk list or its
    // signature would each make it differ.
    EXPECT_EQ(test::listTree(dir_.path() / "plain/patch"),
              (std::vector<std::string>{"1", "1/checksums.sig", "1/checksums.txt", "1/files", "1/files/big",
                                        "1/files/big/archive.pak.gz", "1/files/exactly 1 MiB.dat.gz",
                                        "1/files/just below.dat.gz", "1/files/readme.txt.gz", "signatures",
                                        "signatures/" + sha256Hex(list.data(), list.size()) + ".sig"}));
    // The file list has to be the same bytes with and without chunk data, so adding the store
    // changes nothing for a launcher that reads just this list.
    EXPECT_EQ(readFile(dir_.path() / "plain/patch/1/checksums.txt"), readFile(tree() / "patch/1/checksums.txt"));
}

// Three versions share one store: each adds only the chunks none before had,
// and the summary says what a player one version behind fetches.
TEST_F(PublishChunksTest, LaterVersionsAddOnlyNewChunksAndSayWhatAnUpdateFetches)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    const std::set<std::string> first = storedChunks(tree());

    std::string changed = archive_;
    // The insertion moves all later content by 4096 bytes. The limit of five added chunks below
    // can hold only if chunk boundaries follow the content; blocks at fixed offsets would nearly
    // all change from here on.
    changed.insert(5000, pseudoRandom(4096, 9));
    // The second change overwrites in place at 2 MiB and moves nothing. It lies far from the
    // first, so the two cannot fall into one chunk and at least two new ones are expected.
    for (std::size_t i = 0; i < 4096; ++i)
        changed[(2u << 20) + i] = 'x';
    dir_.write("game/big/archive.pak", changed);
    ProcessResult second = release(game(), tree(), 2);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::set<std::string> both = storedChunks(tree());
    EXPECT_TRUE(std::includes(both.begin(), both.end(), first.begin(), first.end())) << "the store only grows";
    // The subtraction counts the new chunks because the line above checked that the first set is
    // contained in the second.
    const std::size_t added = both.size() - first.size();
    EXPECT_GE(added, 2u);
    EXPECT_LE(added, 5u) << "two changes touch a few chunks each, of about 50 in the file";
    EXPECT_NE(second.err.find("; " + std::to_string(added) + " chunks added ("), std::string::npos) << second.err;

    const std::string says = "a player on version 1: 1 changed files, fetches ";
    const std::size_t at = second.err.find(says);
    ASSERT_NE(at, std::string::npos) << second.err;
    std::size_t end = 0;
    // stod stops at the first character that is not part of the number and puts the count of
    // characters read into `end`. The rest of the summary therefore starts right behind the
    // figure.
    const double fetched = std::stod(second.err.substr(at + says.size()), &end);
    const std::string rest = second.err.substr(at + says.size() + end);
    ASSERT_TRUE(rest.starts_with(" MB (")) << second.err;
    // The prefix checked above, a space, MB, a space and the bracket, is five characters long, so
    // the second figure starts at 5.
    const double whole = std::stod(rest.substr(5));
    EXPECT_NE(rest.find(" MB as whole gzip copies)\n"), std::string::npos) << second.err;
    EXPECT_GT(fetched, 0.0);
    // Pseudo-random data hardly compresses, so the whole copy is about 3 MB and a quarter of it
    // about 0.8 MB. A few chunks, at about 50 to the file, stay well below that.
    EXPECT_LT(fetched, whole / 4) << second.err;

    // Back to the first version's content: everything is in the store already.
    dir_.write("game/big/archive.pak", archive_);
    ProcessResult third = release(game(), tree(), 3);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(storedChunks(tree()), both);
    EXPECT_NE(third.err.find("; 0 chunks added (0.0 MB"), std::string::npos) << third.err;
    // The comparison is with the version just before, not with the whole history: the archive
    // counts as changed against version 2 although its content is that of version 1.
    EXPECT_NE(third.err.find("a player on version 2: 1 changed files"), std::string::npos) << third.err;
    // The list depends on the game's content alone. A version number or time in it, or different
    // chunking on a second run, would break this equality.
    EXPECT_EQ(readFile(tree() / "patch/3/chunks.txt"), readFile(tree() / "patch/1/chunks.txt"));
}

// A rollback keeps delta updates: the old chunk list goes along, signed
// again, and names indexes the shared store still holds.
TEST_F(PublishChunksTest, RollbackCarriesTheChunkListAndRefusesOneWhoseIndexIsGone)
{
    ASSERT_EQ(release(game(), tree(), 1).exitCode, 0);
    // Version 2 replaces the whole archive, so the rollback has to bring back a list that differs
    // from the newest one.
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
    // The newlines on both sides pin down a whole line, so a longer key or value containing this
    // text does not match.
    EXPECT_NE(readFile(tree() / "patch/latest.txt")
                  .find("\nchunk_list_checksum=" + chunks::digestHex(*chunks::sha256Of(carried.data(), carried.size())) +
                        "\n"),
              std::string::npos);

    const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(tree() / "patch/1/chunks.txt"));
    ASSERT_FALSE(list.entries.empty());
    const fs::path index = tree() / "patch" / chunks::indexStorePath(list.entries[0].index);
    // Version 3 already shares this index, so removing it damages the store for both versions.
    // What matters below is that the next rollback notices before it publishes.
    fs::remove(index);
    ProcessResult refused = rollback("4");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(index.string() + ": missing from the chunk store"), std::string::npos) << refused.err;
    // A refusal must leave no half-made version behind: the directory is not there at all
    // afterwards.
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
    // A chunk from inside the archive, which has about 50, so index 3 is in range. Its content
    // appears in no other game file.
    const std::string chunkPath = "patch/" + chunks::chunkStorePath(index.chunks[3].digest);

    // Signs the altered list again with the right key, so its signature holds and verify has to
    // find the fault in the content.
    auto signList = [&](const fs::path& copy, const std::string& text) {
        writeFile(copy / "patch/1/chunks.txt", text);
        ProcessResult signedList = test::runProcess({"openssl", "dgst", "-sha256", "-sign", demoKey("first.key"), "-out",
                                                     (copy / "patch/1/chunks.sig").string(),
                                                     (copy / "patch/1/chunks.txt").string()});
        ASSERT_EQ(signedList.exitCode, 0) << signedList.err;
    };
    auto flipByte = [](const fs::path& file) {
        std::string bytes = readFile(file);
        // Flips the lowest bit of the middle byte. The size stays the same, so a check of sizes
        // alone would not notice; the file must not be empty.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        writeFile(file, bytes);
    };
    // Well formed as a digest, 64 hex digits, so a list with it still parses and the fault lies in
    // what it refers to.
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
             // The list opens with big/archive.pak, so replacing the first three characters turns
             // it into bog/archive.pak and leaves the rest of the line valid.
             std::string text = readFile(copy / "patch/1/chunks.txt");
             signList(copy, text.replace(0, 3, "bog"));
         },
         "patch/1/chunks.txt: bog/archive.pak: not in the file list"},
        {"a signed list with the SHA-256 of other content",
         [&](const fs::path& copy) {
             std::string text = readFile(copy / "patch/1/chunks.txt");
             // Only the file's digest changes, while the index and chunks stay intact. The archive
             // can still be rebuilt, and the fault appears when the result is compared with the
             // list.
             signList(copy, text.replace(text.find(chunks::digestHex(archive.sha256)), 64, otherSha));
         },
         "the chunks rebuild big/archive.pak with another SHA-256"},
        {"a signed list naming an index that is not there",
         [&](const fs::path& copy) {
             std::string text = readFile(copy / "patch/1/chunks.txt");
             // Here the index digest is replaced. The real index is still in the store, but the
             // path derived from the new digest leads nowhere.
             signList(copy, text.replace(text.find(chunks::digestHex(archive.index)), 64, otherSha));
         },
         "patch/chunks/index/" + otherSha + ".index: missing"},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps faults from adding up, so the expected message can come
        // from this case's damage alone. The copy is deleted at the end of each round.
        TempDir copy;
        fs::copy(tree(), copy.path() / "tree", fs::copy_options::recursive);
        c.damage(copy.path() / "tree");
        ProcessResult result = verify(copy.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << c.name << "\n" << result.out;
        // Matched as a part of the output, because one fault can lead to several reported lines.
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }
}

// The tree is the same whether one thread or many read and compress, in
// every form a release takes; the copies a file's blocks are joined into
// unpack with the gzip program too.
TEST_F(PublishChunksTest, AnyNumberOfThreadsPublishesTheSameTree)
{
    // Four whole blocks, whose last one ends exactly at the end of the file.
    const std::string text = textLike(4u << 20, 5);
    dir_.write("game/text/exactly 4 MiB.txt", text);
    // An empty file has no data to split into blocks, the opposite edge to the file made of whole
    // blocks.
    dir_.write("game/text/empty.txt", "");
    const std::vector<std::vector<std::string>> modes{{}, {"--no-chunks"}, {"--chunks-only"}};
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const std::string mode = modes[m].empty() ? "chunks and copies" : modes[m][0];
        const fs::path reference = dir_.path() / ("mode" + std::to_string(m)) / "one";
        std::vector<std::string> one = modes[m];
        one.insert(one.end(), {"--threads", "1"});
        ProcessResult first = release(game(), reference, 1, one);
        ASSERT_EQ(first.exitCode, 0) << mode << "\n" << first.err;
        // Shows that the option reached the publisher; without this a run that ignored --threads
        // would make the comparisons below meaningless.
        EXPECT_NE(first.err.find(", 1 threads)"), std::string::npos) << first.err;
        // The empty entry passes no --threads option at all and so covers the default number.
        for (const std::vector<std::string>& threads :
             std::vector<std::vector<std::string>>{{"--threads", "2"}, {"--threads", "16"}, {}}) {
            const std::string label = mode + " on " + (threads.empty() ? "every core" : threads[1] + " threads");
            std::vector<std::string> options = modes[m];
            options.insert(options.end(), threads.begin(), threads.end());
            // Gives each run its own tree: other22 for two threads, other216 for sixteen and
            // other0 for the default. Releasing into a shared tree would find the chunks already
            // stored and prove nothing.
            const fs::path other = dir_.path() / ("mode" + std::to_string(m)) / ("other" + std::to_string(threads.size()) +
                                                                                 (threads.empty() ? "" : threads[1]));
            ProcessResult again = release(game(), other, 1, options);
            ASSERT_EQ(again.exitCode, 0) << label << "\n" << again.err;
            // Compressed copies, chunks and signatures are all compared byte for byte, so the
            // order in which threads finish must not show anywhere.
            EXPECT_EQ(snapshot(other), snapshot(reference)) << label;
        }
    }
    // mode0 is the plain release, the first of the modes, made here with one thread. One tree is
    // enough since the others were found equal to it.
    const fs::path copy = dir_.path() / "mode0/one/patch/1/files/text/exactly 4 MiB.txt.gz";
    ProcessResult unpacked = test::runProcess({"gzip", "-dc", copy.string()});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_TRUE(unpacked.out == text);
    EXPECT_LT(fs::file_size(copy), text.size() / 3) << "the blocks refer back to the ones before them";
}

// --chunks-only: a file with an index has no gzip copy, its line keeps five
// fields (gzip size 0, the file's own SHA-256), and the chunks rebuild it to
// the listed size and CRC-32; smaller files keep their copies.
TEST_F(PublishChunksTest, ChunksOnlyPublishesNoCopyOfAFileWithAnIndex)
{
    ProcessResult published = release(game(), tree(), 1, {"--chunks-only"});
    ASSERT_EQ(published.exitCode, 0) << published.err;
    EXPECT_NE(published.err.find("(2 files as chunks only)"), std::string::npos) << published.err;
    EXPECT_NE(published.err.find("launchers that cannot install files from chunks cannot install this version"),
              std::string::npos)
        << published.err;
    // There is no files/big directory either: its one file has no copy, and an empty directory
    // would show up in this listing.
    std::vector<std::string> versionFiles = test::listTree(tree() / "patch/1");
    EXPECT_EQ(versionFiles, (std::vector<std::string>{"checksums.sig", "checksums.txt", "chunks.sig", "chunks.txt",
                                                      "files", "files/just below.dat.gz", "files/readme.txt.gz"}));

    const chunks::ParsedChunkList list = chunks::parseChunkList(readFile(tree() / "patch/1/chunks.txt"));
    ASSERT_EQ(list.entries.size(), 2u);
    // The pointers refer into `list`, which is constant and outlives the map, so they stay valid.
    std::map<std::string, const chunks::ChunkListEntry*> indexed;
    for (const chunks::ChunkListEntry& entry : list.entries)
        indexed[entry.path] = &entry;
    std::istringstream fileList(readFile(tree() / "patch/1/checksums.txt"));
    std::size_t lines = 0;
    for (std::string line; std::getline(fileList, line); ++lines) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Must stop here on a wrong count, as the fields are used by index below: path, size, gzip
        // size, CRC-32 and SHA-256.
        ASSERT_EQ(fields.size(), 5u) << line;
        const std::string content = readFile(game() / fields[0]);
        EXPECT_EQ(fields[1], std::to_string(content.size())) << line;
        EXPECT_EQ(fields[3], crc32Text(crc32Update(0, content.data(), content.size()))) << line;
        if (!indexed.contains(fields[0])) {
            // For a file that keeps its copy, the third field has to be the size of the .gz file
            // as it lies in the tree.
            EXPECT_EQ(fields[2], std::to_string(fs::file_size(tree() / "patch/1/files" / (fields[0] + ".gz")))) << line;
            continue;
        }
        EXPECT_EQ(fields[2], "0") << line;
        EXPECT_EQ(fields[4], chunks::digestHex(*chunks::sha256Of(content.data(), content.size()))) << line;
        EXPECT_EQ(fields[4], chunks::digestHex(indexed[fields[0]]->sha256)) << line;
        EXPECT_TRUE(rebuild(tree(), *indexed[fields[0]]) == content) << line;
    }
    // Without this count an empty or shortened file list would pass, since the checks above run
    // once for each line found.
    EXPECT_EQ(lines, 4u);

    ProcessResult pointed =
        runPublisher({"version", "--out", tree().string(), "--game-version", "1", "--key", demoKey("first.key")});
    // Pointing at such a version is allowed and merely warned about, so the exit code is 0
    // although the message is there.
    ASSERT_EQ(pointed.exitCode, 0) << pointed.err;
    EXPECT_NE(pointed.err.find("warning: version 1 publishes 2 file(s) without a gzip copy (release --chunks-only)"),
              std::string::npos)
        << pointed.err;
    ProcessResult verified = verify(tree());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;

    // A version with its copies says nothing of the kind.
    ASSERT_EQ(release(game(), tree(), 2).exitCode, 0);
    ProcessResult plain =
        runPublisher({"version", "--out", tree().string(), "--game-version", "2", "--key", demoKey("first.key")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err.find("without a gzip copy"), std::string::npos) << plain.err;

    // What an update to a version without copies costs is its chunks alone.
    std::string changed = archive_;
    // Overwrites 4096 bytes at 1 MiB without changing the length, so just the chunks that touch
    // this range are new.
    changed.replace(1u << 20, 4096, std::string(4096, 'x'));
    dir_.write("game/big/archive.pak", changed);
    ProcessResult third = release(game(), tree(), 3, {"--chunks-only"});
    ASSERT_EQ(third.exitCode, 0) << third.err;
    const std::string says = "a player on version 2: 1 changed files, fetches ";
    const std::size_t at = third.err.find(says);
    ASSERT_NE(at, std::string::npos) << third.err;
    const double fetched = std::stod(third.err.substr(at + says.size()));
    EXPECT_GT(fetched, 0.0) << third.err;
    EXPECT_LT(fetched, 1.0) << "a few chunks of a 3 MiB file\n" << third.err;
    // No copy of the changed file exists to compare with, so the summary must leave that figure
    // out and not print one of zero.
    EXPECT_EQ(third.err.find("as whole gzip copies"), std::string::npos) << third.err;

    // Released to a separate tree, so the refusal comes from the options and cannot be mistaken
    // for trouble with versions already there. Exit code 1 marks it off from the 2 of a refused
    // rollback.
    ProcessResult both = release(game(), dir_.path() / "other", 1, {"--chunks-only", "--no-chunks"});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_NE(both.err.find("'--chunks-only' and '--no-chunks' exclude each other"), std::string::npos) << both.err;
}

// Whatever handles a version published as chunks only holds each file
// without a copy to its chunk data: verify, rollback and version.
TEST_F(PublishChunksTest, AFileWithoutCopyIsHeldToItsChunkData)
{
    ASSERT_EQ(release(game(), tree(), 1, {"--chunks-only"}).exitCode, 0);
    ASSERT_EQ(runPublisher({"version", "--out", tree().string(), "--game-version", "1", "--key", demoKey("first.key")}).exitCode, 0);
    const std::string fileList = readFile(tree() / "patch/1/checksums.txt");
    const std::string chunkList = readFile(tree() / "patch/1/chunks.txt");
    // Adding 1 to the position keeps the newline in the line, which the offsets below count on.
    const std::string archiveLine = fileList.substr(0, fileList.find('\n') + 1);
    ASSERT_TRUE(archiveLine.starts_with("big/archive.pak\t")) << fileList;
    // Cuts out the CRC-32 behind the gzip size of 0: the tab, the 0 and the next tab take three
    // characters, and the eight hex digits follow. The file's size is not 0, so the search cannot
    // stop at it.
    const std::string crc = archiveLine.substr(archiveLine.find("\t0\t") + 3, 8);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string expected;
    };
    std::string otherCrc = fileList;
    // The replacement must differ from the real value, so the one CRC-32 that equals the usual
    // filler gets another.
    otherCrc.replace(otherCrc.find(crc), 8, crc == "00000000" ? "00000001" : "00000000");
    std::string otherSha = fileList;
    // The line ends in 64 digits and a newline, so the digest starts 65 characters before its end.
    // As this is the first line, the same offset holds in the whole file list.
    otherSha.replace(archiveLine.size() - 65, 64, std::string(64, 'a'));
    const Case cases[] = {
        {"its line gone from the chunk list",
         [&](const fs::path& copy) { writeSigned(copy / "patch/1/chunks.txt", chunkList.substr(chunkList.find('\n') + 1)); },
         "patch/1/checksums.txt: big/archive.pak: no gzip copy (gzip size 0) and no chunk data"},
        {"another CRC-32 in the file list", [&](const fs::path& copy) { writeSigned(copy / "patch/1/checksums.txt", otherCrc); },
         "the chunks rebuild big/archive.pak with CRC-32 " + crc + ", the file list says"},
        {"another SHA-256 in the file list", [&](const fs::path& copy) { writeSigned(copy / "patch/1/checksums.txt", otherSha); },
         "patch/1/checksums.txt: big/archive.pak: the SHA-256 of a file without a gzip copy is not the chunk list's"},
    };
    for (const Case& c : cases) {
        TempDir copy;
        fs::copy(tree(), copy.path() / "tree", fs::copy_options::recursive);
        c.damage(copy.path() / "tree");
        ProcessResult result = verify(copy.path() / "tree");
        EXPECT_EQ(result.exitCode, 3) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.name << "\n" << result.out;
    }

    // Without its chunk list such a version is not pointed at.
    {
        TempDir copy;
        fs::copy(tree(), copy.path() / "tree", fs::copy_options::recursive);
        // Both the list and its signature go, so the version looks like one that never had chunk
        // data, not like one with a broken signature.
        fs::remove(copy.path() / "tree/patch/1/chunks.txt");
        fs::remove(copy.path() / "tree/patch/1/chunks.sig");
        ProcessResult pointed = runPublisher(
            {"version", "--out", (copy.path() / "tree").string(), "--game-version", "1", "--key", demoKey("first.key")});
        EXPECT_EQ(pointed.exitCode, 2);
        EXPECT_NE(pointed.err.find("lists 2 file(s) without a gzip copy: launchers could not install them"),
                  std::string::npos)
            << pointed.err;
    }

    // A rollback takes the copies there are and the chunk list for the rest.
    auto rollback = [&](const std::string& as) {
        return runPublisher({"rollback", "--out", tree().string(), "--to", "1", "--as", as, "--key", demoKey("first.key")});
    };
    ProcessResult rolled = rollback("2");
    ASSERT_EQ(rolled.exitCode, 0) << rolled.err;
    // Compares names alone: version 2 has the same files as version 1, and in particular no gzip
    // copy was made up for the two that lack one.
    EXPECT_EQ(test::listTree(tree() / "patch/2"), test::listTree(tree() / "patch/1"));
    ASSERT_EQ(runPublisher({"version", "--out", tree().string(), "--game-version", "2", "--key", demoKey("first.key")}).exitCode, 0);
    ProcessResult verified = verify(tree());
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;

    // Nor rolled back to.
    fs::remove(tree() / "patch/1/chunks.txt");
    fs::remove(tree() / "patch/1/chunks.sig");
    ProcessResult refused = rollback("3");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("big/archive.pak has no gzip copy (gzip size 0) and no chunk data"), std::string::npos)
        << refused.err;
    // The check comes before anything is left in place, so the number 3 is still free after the
    // refusal.
    EXPECT_FALSE(fs::exists(tree() / "patch/3"));
}

} // namespace
} // namespace orvendal
