// orvendal-publish prune, run as the real executable on real trees: what it
// removes from every channel and the shared chunk store, what it must keep,
// and the trees it refuses to touch.

#include "tools/publish_process.h"
#include "tools/publish_inputs.h"

#include "chunks/chunk_digest.h"
#include "chunks/chunk_index.h"
#include "chunks/chunk_list.h"
#include "support/build_directory.h"
#include "support/temp_dir.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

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

// patch/signatures names its files by this value: the hex SHA-256 of the signed document, followed
// by ".sig".
std::string digestOf(const std::string& text)
{
    return sha256Hex(text.data(), text.size());
}

// A final newline adds no empty last line, and empty text gives an empty vector, so a run that
// prints nothing yields no entries.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The store paths (relative to the tree) that the chunk lists of `versions`
// (folders relative to the tree) name, indexes and their chunks.
std::set<std::string> storeNeededBy(const fs::path& tree, const std::vector<std::string>& versions)
{
    // A set, because versions share most of their chunks: a path that several lists or indexes
    // name counts once, as it lies in the store once.
    std::set<std::string> needed;
    for (const std::string& version : versions) {
        for (const chunks::ChunkListEntry& entry :
             chunks::parseChunkList(readFile(tree / version / "chunks.txt")).entries) {
            // Store paths are relative to patch/, so the prefix makes them comparable with what
            // storeFiles returns and with what prune prints.
            const std::string index = "patch/" + chunks::indexStorePath(entry.index);
            needed.insert(index);
            // An index that does not parse fails the test but does not end the walk. Its own path
            // is in the set by then, only its chunks are left out.
            std::optional<chunks::ChunkIndex> parsed = chunks::parseIndex(readFile(tree / index)).index;
            EXPECT_TRUE(parsed) << index;
            if (!parsed)
                continue;
            for (const chunks::ChunkEntry& chunk : parsed->chunks)
                needed.insert("patch/" + chunks::chunkStorePath(chunk.digest));
        }
    }
    return needed;
}

// Every file of the chunk store, relative to the tree.
std::set<std::string> storeFiles(const fs::path& tree)
{
    // The listing is relative to patch/chunks, so the prefix is put back to match storeNeededBy.
    // Only regular files count, since a chunk list names files and not the folders around them.
    std::set<std::string> files;
    for (const std::string& path : test::listTree(tree / "patch" / "chunks"))
        if (fs::is_regular_file(tree / "patch" / "chunks" / path))
            files.insert("patch/chunks/" + path);
    return files;
}

// The tree is built once for the suite and only read after that. Each test prunes a copy of its
// own, so no test sees another's removals and their order does not matter. A test that changed
// base() directly would break the ones after it.
class PublishPruneTest : public ::testing::Test {
protected:
    // The default layout holds releases 1 to 5, latest.txt naming 2, and 6,
    // a rollback of 1 whose copies are hard links to 1's. The channel
    // "linux" holds its own releases 1 to 4, its latest.txt naming 1, and
    // shares the store. Every big.pak starts with the same 2 MiB, so most
    // chunks are shared between versions and channels; its last MiB is each
    // release's own. Signatures stored by digest: of 1's and 3's lists, of
    // 3's chunk list and of the latest.txt.
    static void SetUpTestSuite()
    {
        shared_ = new TempDir;
        // Seed 99 must stay different from the seeds of the releases (1 to 5 and 101 to 104). The
        // sequence depends on the seed alone, so with an equal one the last MiB would repeat the
        // start of the common part.
        const std::string common = pseudoRandom(2u << 20, 99);
        // Writes the game folder anew for each release, in the same place. The seed and not the
        // version number decides the content, so version 1 of the default layout (seed 1) and
        // version 1 of the channel (seed 101) differ in their last MiB and in the readme.
        auto releaseInto = [&](const fs::path& tree, int version, std::uint32_t seed) {
            shared_->write("game/big.pak", common + pseudoRandom(1u << 20, seed));
            shared_->write("game/readme.txt", "release " + std::to_string(seed) + "\n");
            ProcessResult released = runPublisher({"release", "--game", (shared_->path() / "game").string(),
                                                   "--version", std::to_string(version), "--out", tree.string(),
                                                   "--key", demoKey("first.key")});
            ASSERT_EQ(released.exitCode, 0) << released.err;
        };
        const fs::path tree = base();
        for (int version = 1; version <= 5; ++version)
            releaseInto(tree, version, static_cast<std::uint32_t>(version));
        // Naming an old version is what makes the default run interesting: 2 has to stay because
        // latest.txt names it, although 3 and 4 are newer and go.
        ASSERT_EQ(publish({"version", "--out", tree.string(), "--game-version", "2"}).exitCode, 0);
        ProcessResult rolledBack = publish({"rollback", "--out", tree.string(), "--to", "1", "--as", "6"});
        ASSERT_EQ(rolledBack.exitCode, 0) << rolledBack.err;

        // The channel is published as a tree of its own and then moved below patch/channels/linux.
        // Its version folders and its version document move over, while its chunks are merged into
        // the store of the default layout.
        const fs::path other = shared_->path() / "linux";
        for (int version = 1; version <= 4; ++version)
            releaseInto(other, version, static_cast<std::uint32_t>(100 + version));
        ASSERT_EQ(publish({"version", "--out", other.string(), "--game-version", "1"}).exitCode, 0);
        const fs::path channel = tree / "patch" / "channels" / "linux";
        fs::create_directories(channel);
        for (const std::string name : {"1", "2", "3", "4", "latest.txt", "latest.sig"})
            fs::rename(other / "patch" / name, channel / name);
        // Chunks are stored under their digest, so a path that exists in both stores stands for
        // the same bytes and can be skipped. The common 2 MiB give such paths. Without
        // skip_existing the copy would fail on the first of them.
        fs::copy(other / "patch" / "chunks", tree / "patch" / "chunks",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        // The signature is made by openssl over the file where it lies, so the channel has a valid
        // news pair that prune has to check. One of the refusal cases below changes this news.txt
        // and leaves the signature alone.
        writeFile(channel / "news.txt", "Patch notes\nup\nlow\nhttps://example.com/\n");
        ASSERT_EQ(test::runProcess({"openssl", "dgst", "-sha256", "-sign", demoKey("first.key"), "-out",
                                    (channel / "news.sig").string(), (channel / "news.txt").string()})
                      .exitCode,
                  0);

        // Each signature is filed under the digest of the document beside it, so 3/chunks.sig gets
        // the name made from 3/chunks.txt. An existing folder and existing signatures are accepted
        // as they are.
        fs::create_directories(tree / "patch" / "signatures");
        for (const char* document : {"1/checksums", "3/checksums", "3/chunks", "latest"})
            fs::copy_file(tree / "patch" / (std::string(document) + ".sig"),
                          tree / "patch" / "signatures" /
                              (digestOf(readFile(tree / "patch" / (std::string(document) + ".txt"))) + ".sig"),
                          fs::copy_options::skip_existing);
    }
    static void TearDownTestSuite()
    {
        delete shared_;
        shared_ = nullptr;
    }

    static fs::path base() { return shared_->path() / "base"; }

    // For the commands that sign: the key goes behind the arguments of each call.
    static ProcessResult publish(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--key", demoKey("first.key")});
        return runPublisher(args);
    }
    // Passes no signing key, as prune signs nothing here. Options such as --keep, --dry-run or
    // --trust come in through `extra`.
    static ProcessResult prune(const fs::path& tree, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"prune", "--out", tree.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runPublisher(args);
    }

    // A copy of the shared tree, hard links kept, to prune.
    fs::path copyOfBase()
    {
        // cp -a keeps hard links as links, which the count of freed bytes depends on. A plain
        // recursive copy would turn the files that 1 and 6 share into separate ones, and removing
        // 1 would then free their bytes.
        const fs::path tree = dir_.path() / "tree";
        test::ProcessResult copied = test::runProcess({"cp", "-a", base().string(), tree.string()});
        EXPECT_EQ(copied.exitCode, 0) << copied.err;
        return tree;
    }

    TempDir dir_;
    static TempDir* shared_;
};

TempDir* PublishPruneTest::shared_ = nullptr;

// Works out from the untouched tree what has to go and how many bytes that frees, then holds the
// dry run, the real run and the remaining tree against it. All of this must be gathered before the
// real run, because the lists it is read from are removed with their versions.
TEST_F(PublishPruneTest, RemovesUnnamedOldVersionsAndWhatOnlyTheyUse)
{
    const fs::path tree = copyOfBase();
    const std::vector<std::string> before = test::listTree(tree);
    const std::string list1 = digestOf(readFile(tree / "patch/1/checksums.txt"));
    const std::string list3 = digestOf(readFile(tree / "patch/3/checksums.txt"));
    const std::string chunks3 = digestOf(readFile(tree / "patch/3/chunks.txt"));

    // The kept versions without --keep: 2 and linux/1 because a latest.txt names them, and the two
    // newest of each layout, which are 5 and 6, and linux/3 and linux/4.
    const std::vector<std::string> keptVersions{"patch/2", "patch/5", "patch/6", "patch/channels/linux/1",
                                                "patch/channels/linux/3", "patch/channels/linux/4"};
    const std::set<std::string> needed = storeNeededBy(tree, keptVersions);
    std::set<std::string> goneFromStore;
    for (const std::string& file : storeFiles(tree))
        if (!needed.count(file))
            goneFromStore.insert(file);
    // Without a chunk or index to remove, the comparisons of the store below would pass and prove
    // nothing.
    ASSERT_FALSE(goneFromStore.empty());
    // What goes frees its bytes, except 1's copies, which 6 shares.
    std::uint64_t freed = 0;
    // A name whose file has a second link frees nothing when it goes, so only regular files with a
    // link count of 1 add their size. The count is read before pruning, while both names still
    // exist.
    for (const char* folder : {"patch/1", "patch/3", "patch/4", "patch/channels/linux/2"})
        for (const std::string& path : test::listTree(tree / folder)) {
            struct stat info {};
            ASSERT_EQ(::lstat((tree / folder / path).c_str(), &info), 0);
            if (S_ISREG(info.st_mode) && info.st_nlink == 1)
                freed += static_cast<std::uint64_t>(info.st_size);
        }
    for (const std::string& file : goneFromStore)
        freed += fs::file_size(tree / file);
    // Signatures stored by digest go with the lists only removed versions had.
    auto listDigests = [&](const std::vector<std::string>& folders) {
        std::set<std::string> digests;
        for (const std::string& folder : folders)
            for (const char* list : {"checksums.txt", "chunks.txt"})
                if (fs::exists(tree / folder / list))
                    digests.insert(digestOf(readFile(tree / folder / list)));
        return digests;
    };
    // Compared by digest and not by folder: 1 goes, but 6 has the same checksums.txt, so the
    // signature under that digest is still in use and must stay.
    const std::set<std::string> keptDigests = listDigests(keptVersions);
    std::vector<std::string> goneSignatures;
    // The set hands out digests in sorted order, and goneSignatures keeps it. The printed lines
    // are compared in order further down, so another container here could fail the test. Lists
    // whose signature was not stored by digest are passed over.
    for (const std::string& digest : listDigests({"patch/1", "patch/3", "patch/4", "patch/channels/linux/2"})) {
        const fs::path signature = tree / "patch/signatures" / (digest + ".sig");
        if (keptDigests.count(digest) || !fs::exists(signature))
            continue;
        goneSignatures.push_back("patch/signatures/" + digest + ".sig");
        struct stat info {};
        ASSERT_EQ(::lstat(signature.c_str(), &info), 0);
        if (info.st_nlink == 1)
            freed += static_cast<std::uint64_t>(info.st_size);
    }
    // Ties the calculation to known names: if it wrongly came out empty, the comparison with the
    // output could not show that signatures are removed at all.
    for (const std::string& digest : {list3, chunks3}) {
        EXPECT_NE(std::find(goneSignatures.begin(), goneSignatures.end(), "patch/signatures/" + digest + ".sig"),
                  goneSignatures.end())
            << "3's lists are no kept version's";
    }

    // The dry run has to come first, on the same tree. Its lines and its byte count are later
    // compared with the same expectation as those of the real run.
    ProcessResult dry = prune(tree, {"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(test::listTree(tree), before) << "a dry run removes nothing";

    ProcessResult pruned = prune(tree);
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;

    // The order prune prints: version folders with the default layout before the channel, then
    // store files, then signatures. Within the store the indexes come before the chunks, and the
    // stable partition keeps both groups sorted as the set gave them.
    std::vector<std::string> expected{"patch/1/", "patch/3/", "patch/4/", "patch/channels/linux/2/"};
    std::vector<std::string> store(goneFromStore.begin(), goneFromStore.end());
    std::stable_partition(store.begin(), store.end(), [](const std::string& p) { return p.starts_with("patch/chunks/index/"); });
    expected.insert(expected.end(), store.begin(), store.end());
    expected.insert(expected.end(), goneSignatures.begin(), goneSignatures.end());
    std::vector<std::string> printed;
    // Drops the first word, so "removed patch/1/" becomes "patch/1/". A line without a space stays
    // whole, because npos + 1 is 0.
    for (const std::string& line : lines(pruned.out))
        printed.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(printed, expected);
    std::vector<std::string> wouldBe;
    // "would remove " has 13 characters. A line that starts in another way gets a question mark in
    // front, so that it cannot match and shows up in the failure message.
    for (const std::string& line : lines(dry.out))
        wouldBe.push_back(line.starts_with("would remove ") ? line.substr(13) : "?" + line);
    EXPECT_EQ(wouldBe, expected);

    char megabytes[32];
    // A megabyte is 1,000,000 bytes here, with one decimal: 12,345,678 bytes give "12.3 MB". The
    // dry run must state the same amount as the real one.
    std::snprintf(megabytes, sizeof megabytes, "%.1f MB", static_cast<double>(freed) / 1e6);
    EXPECT_NE(pruned.err.find(megabytes + std::string(" freed")), std::string::npos) << pruned.err;
    EXPECT_NE(dry.err.find(megabytes + std::string(" to free")), std::string::npos) << dry.err;
    EXPECT_NE(pruned.err.find("4 version folder(s)"), std::string::npos) << pruned.err;

    // The store holds what the kept versions need, no more and no less;
    // nothing outside what was printed went.
    EXPECT_EQ(storeFiles(tree), needed);
    // Goes through the old listing, so that a removal that was not printed is noticed too. The
    // slash added to the path lets "patch/1/" cover "patch/1" itself and all below it, but not a
    // folder such as "patch/10".
    for (const std::string& path : before) {
        const bool listedGone = std::any_of(expected.begin(), expected.end(), [&](const std::string& gone) {
            return path == gone || (gone.ends_with('/') && (path + "/").starts_with(gone));
        });
        // Folders with two-character names directly in patch/chunks may vanish with their last
        // chunk: 12 characters for "patch/chunks", one for the slash and two for the name make 15.
        // "patch/chunks/index" has 18 and must stay.
        const bool emptiedChunkFolder = fs::path(path).parent_path() == "patch/chunks" && path.size() == 15;
        if (!listedGone && !emptiedChunkFolder) {
            // symlink_status looks at the entry itself, so a link whose target is gone still
            // counts as present.
            EXPECT_TRUE(fs::exists(fs::symlink_status(tree / path))) << path << " went";
        }
    }
    EXPECT_TRUE(fs::exists(tree / "patch/signatures" / (list1 + ".sig"))) << "6 has 1's list";
    EXPECT_TRUE(fs::exists(tree / "patch/signatures" / (digestOf(readFile(tree / "patch/latest.txt")) + ".sig")));
    for (const std::string& entry : test::listTree(tree / "patch"))
        EXPECT_FALSE(entry.starts_with(".")) << entry << ": a hidden folder stayed";

    // What is left must still be a complete, correctly signed tree, and a second prune must find
    // nothing more to do.
    ProcessResult verified = runPublisher({"verify", "--tree", tree.string(), "--key", demoKey("first.pem")});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    ProcessResult again = prune(tree);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "");
}

TEST_F(PublishPruneTest, KeepSetsHowManyOfTheNewestStay)
{
    const fs::path tree = copyOfBase();
    // With 0 newest versions to keep, only what the two latest.txt files name stays: 2 and
    // linux/1. Even 6, the newest of all, goes.
    ProcessResult pruned = prune(tree, {"--keep", "0"});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    // Of the printed lines only version folders end with a slash. substr(8) cuts off "removed ",
    // which has 8 characters.
    std::vector<std::string> folders;
    for (const std::string& line : lines(pruned.out))
        if (line.ends_with('/'))
            folders.push_back(line.substr(8));
    EXPECT_EQ(folders, (std::vector<std::string>{"patch/1/", "patch/3/", "patch/4/", "patch/5/", "patch/6/",
                                                 "patch/channels/linux/2/", "patch/channels/linux/3/",
                                                 "patch/channels/linux/4/"}));
    // Equality checks both directions: no chunk of a kept version is lost, and none that only
    // removed versions used is left behind.
    EXPECT_EQ(storeFiles(tree), storeNeededBy(tree, {"patch/2", "patch/channels/linux/1"}));
    // 1's list went with 1 and 6; nothing kept has its digest now.
    EXPECT_FALSE(fs::exists(tree / "patch/signatures" / (digestOf(readFile(base() / "patch/1/checksums.txt")) + ".sig")));
}

// During a staged rollout players are on either version: both stay.
TEST_F(PublishPruneTest, KeepsBothVersionsOfARollout)
{
    const fs::path tree = copyOfBase();
    // The document now concerns two versions, 2 for most players and 5 for the share in the
    // rollout. With --keep 0 nothing but the document can save 5.
    ProcessResult rolled = publish({"version", "--out", tree.string(), "--game-version", "5", "--rollout", "10"});
    ASSERT_EQ(rolled.exitCode, 0) << rolled.err;
    ProcessResult pruned = prune(tree, {"--keep", "0"});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    // The channel's folders are left out, since the rollout changes only the default layout. Its
    // named version still counts in the store check below, as both layouts use the same chunks.
    std::vector<std::string> folders;
    for (const std::string& line : lines(pruned.out))
        if (line.ends_with('/') && !line.starts_with("removed patch/channels/"))
            folders.push_back(line.substr(8));
    EXPECT_EQ(folders, (std::vector<std::string>{"patch/1/", "patch/3/", "patch/4/", "patch/6/"}));
    EXPECT_EQ(storeFiles(tree), storeNeededBy(tree, {"patch/2", "patch/5", "patch/channels/linux/1"}));
    ProcessResult verified = runPublisher({"verify", "--tree", tree.string(), "--key", demoKey("first.pem")});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
}

// A tree that does not verify may be a tampered one naming other versions:
// nothing at all is removed from it.
TEST_F(PublishPruneTest, RefusesTreesWhoseDocumentsDoNotVerify)
{
    // One way to damage a tree: `damage` changes the copy, `extra` holds further options for
    // prune, and `says` is a part of the message expected on standard error.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::vector<std::string> extra;
        const char* says;
    };
    // Besides changed documents, the cases cover missing parts of versions that stay. Without a
    // kept version's lists and indexes prune could not tell which chunks are still in use.
    const std::vector<Case> cases{
        {"a version document changed after signing",
         [](const fs::path& tree) { writeFile(tree / "patch/latest.txt", readFile(tree / "patch/latest.txt") + "game_version=4\n"); },
         {},
         "latest.sig: no trusted key verifies latest.txt"},
        {"documents signed with a key the deployment does not trust", [](const fs::path&) {},
         {"--trust", demoKey("second.pem")},
         "latest.sig: no trusted key verifies latest.txt"},
        {"a channel's news changed after signing",
         [](const fs::path& tree) { writeFile(tree / "patch/channels/linux/news.txt", "Other\nup\nlow\nhttps://example.com/\n"); },
         {},
         "linux/news.sig: no trusted key verifies news.txt"},
        {"a branch list that its signature does not cover",
         [](const fs::path& tree) {
             // The signature put beside the list is a genuine one by the trusted key, but it was
             // made over latest.txt. A check that only asked whether some good signature is
             // present would accept it.
             writeFile(tree / "patch/branches.txt", "beta\tPublic test\n");
             fs::copy_file(tree / "patch/latest.sig", tree / "patch/branches.sig");
         },
         {},
         "branches.sig: no trusted key verifies branches.txt"},
        {"a kept version's chunk list changed after signing",
         [](const fs::path& tree) { writeFile(tree / "patch/5/chunks.txt", ""); },
         {},
         "5/chunks.sig: no trusted key verifies chunks.txt"},
        {"a kept version's file list missing",
         [](const fs::path& tree) { fs::remove(tree / "patch/channels/linux/3/checksums.txt"); },
         {},
         "linux/3/checksums.txt"},
        {"a version the document names missing",
         [](const fs::path& tree) { fs::remove_all(tree / "patch/channels/linux/1"); },
         {},
         "names version 1"},
        {"an index a kept version names missing",
         [](const fs::path& tree) {
             // Version 2 is kept because latest.txt names it, so its index is needed whatever
             // --keep says.
             const auto entries = chunks::parseChunkList(readFile(tree / "patch/2/chunks.txt")).entries;
             fs::remove(tree / "patch" / chunks::indexStorePath(entries.at(0).index));
         },
         {},
         "a kept version's chunk list names it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A plain copy is enough here: hard links become separate files, but no bytes are counted
        // in this test.
        fs::copy(base(), dir.path() / "tree", fs::copy_options::recursive);
        const fs::path tree = dir.path() / "tree";
        c.damage(tree);
        // Taken after the damage, so that a difference at the end can only come from prune itself.
        const std::vector<std::string> before = test::listTree(tree);
        ProcessResult pruned = prune(tree, c.extra);
        // Exit code 2 stands for a refused tree. Standard output must be empty as well, since each
        // line there reports a removal.
        EXPECT_EQ(pruned.exitCode, 2) << pruned.err;
        EXPECT_NE(pruned.err.find(c.says), std::string::npos) << pruned.err;
        EXPECT_EQ(pruned.out, "");
        EXPECT_EQ(test::listTree(tree), before);
    }
}

} // namespace
} // namespace orvendal
