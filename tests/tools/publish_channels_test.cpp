// orvendal-publish with channels, run as the real executable: every command
// that writes works in the channel's folder, the channels share one chunk
// store, and verify checks each channel and says whose each problem is.

#include "tools/publish_process.h"
#include "tools/publish_inputs.h"

#include "support/build_directory.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::demoKey;
using test::ProcessResult;
using test::pseudoRandom;
using test::readFile;
using test::runPublisher;
using test::TempDir;

// The chunk files in the store, as sorted paths relative to patch/chunks. Comparing two such sets
// shows whether a command added or removed a chunk.
std::set<std::string> storedChunks(const fs::path& tree)
{
    std::set<std::string> names;
    for (const std::string& path : test::listTree(tree / "patch/chunks"))
        if (path.ends_with(".chunk"))
            names.insert(path);
    return names;
}

// Two game folders, one per system, that ship the same large archive.
class PublishChannelsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts from these files and
    // without a tree.
    void SetUp() override
    {
        dir_.write("linux/data/world.pak", archive_);
        dir_.write("linux/bin/game", "linux game\n");
        dir_.write("windows/data/world.pak", archive_);
        dir_.write("windows/bin/game.exe", "windows game\n");
        dir_.write("news.txt", "Big\nUpper\nLower\nhttps://example.com/\n");
    }

    // Runs one publisher command with the signing key and, unless `channel` is empty, the channel
    // added. An empty channel means the default layout directly under patch/. The words are taken
    // by value because the options are appended to them.
    ProcessResult publish(std::vector<std::string> words, const std::string& channel)
    {
        words.insert(words.end(), {"--key", demoKey("first.key")});
        if (!channel.empty())
            words.insert(words.end(), {"--channel", channel});
        return runPublisher(words);
    }

    // Release, version and news of `version` in `channel` from game folder `game`.
    void publishChannel(const std::string& channel, const std::string& game, int version)
    {
        const std::string out = tree().string();
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"release", "--game", (dir_.path() / game).string(), "--version",
                                       std::to_string(version), "--out", out},
              std::vector<std::string>{"version", "--out", out, "--game-version", std::to_string(version)},
              std::vector<std::string>{"news", "--in", (dir_.path() / "news.txt").string(), "--out", out}}) {
            ProcessResult result = publish(words, channel);
            // A failed ASSERT in a helper leaves only the helper: the remaining commands are
            // skipped, but the calling test goes on.
            ASSERT_EQ(result.exitCode, 0) << words.front() << ": " << result.err;
        }
    }

    // Checks the whole tree, so it goes round publish(), which would add a channel and the private
    // key; here the matching first.pem is used. The tests expect exit code 0 for a sound tree and
    // 3 when problems are found.
    ProcessResult verify() const
    {
        return runPublisher({"verify", "--tree", tree().string(), "--key", demoKey("first.pem")});
    }

    fs::path tree() const { return dir_.path() / "tree"; }

    TempDir dir_;
    // 3 MiB, the only content here that is expected to end up in chunks; the small files are
    // stored as .gz files in the version's folder.
    const std::string archive_ = pseudoRandom(3u << 20, 11);
};

TEST_F(PublishChannelsTest, ChannelsHaveTheirOwnFoldersAndStoreSharedDataOnce)
{
    publishChannel("linux", "linux", 1);
    const std::set<std::string> afterFirst = storedChunks(tree());
    // An empty store would make the comparison after the second channel pass without showing
    // anything.
    ASSERT_FALSE(afterFirst.empty());
    publishChannel("windows", "windows", 1);
    // The archive both ship is stored once: the second channel added no chunk.
    EXPECT_EQ(storedChunks(tree()), afterFirst);

    const fs::path channels = tree() / "patch/channels";
    // The documents and their signatures, and the lists of version 1, exist once per channel; only
    // the chunks are shared.
    for (const char* name : {"latest.txt", "latest.sig", "news.txt", "news.sig", "1/checksums.txt", "1/chunks.txt"}) {
        EXPECT_TRUE(fs::exists(channels / "linux" / name)) << name;
        EXPECT_TRUE(fs::exists(channels / "windows" / name)) << name;
    }
    EXPECT_TRUE(fs::exists(channels / "linux/1/files/bin/game.gz"));
    // The systems' programs must not mix: game.exe comes from the windows folder alone.
    EXPECT_FALSE(fs::exists(channels / "linux/1/files/bin/game.exe.gz"));
    EXPECT_TRUE(fs::exists(channels / "windows/1/files/bin/game.exe.gz"));
    // The default layout is left alone.
    for (const char* name : {"latest.txt", "news.txt", "1"})
        EXPECT_FALSE(fs::exists(tree() / "patch" / name)) << name;

    ProcessResult verified = verify();
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // Each channel counts 2 files, the archive and the program. The verdict goes to the error
    // stream, while the problems are expected on standard output in the tests below.
    EXPECT_NE(verified.err.find("sound (channel linux: game version 1, 2 files; channel windows: game version 1, "
                                "2 files)"),
              std::string::npos)
        << verified.err;
}

// Replay protection and rollback go by the channel's own version document:
// one channel far ahead neither blocks nor hides another's.
TEST_F(PublishChannelsTest, VersionsAndRollbacksGoByTheChannelsOwnDocument)
{
    publishChannel("linux", "linux", 1);
    publishChannel("linux", "linux", 7);
    publishChannel("windows", "windows", 1);
    const std::string out = tree().string();

    // Version 1 again in windows is no step back, though linux is at 7.
    ProcessResult again = publish({"version", "--out", out, "--game-version", "1"}, "windows");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ProcessResult back = publish({"version", "--out", out, "--game-version", "1"}, "linux");
    // Linux stands at 7, so 1 would be a step back. The refusal must offer a command that can be
    // used as it is: it names the channel and takes 8, the next number after 7.
    EXPECT_EQ(back.exitCode, 2) << back.err;
    EXPECT_NE(back.err.find("rollback --out " + out + " --channel linux --to 1 --as 8"), std::string::npos)
        << back.err;

    ProcessResult rolled = publish({"rollback", "--out", out, "--to", "1", "--as", "8"}, "linux");
    ASSERT_EQ(rolled.exitCode, 0) << rolled.err;
    // The rollback publishes the content of version 1 again under a new, higher number.
    EXPECT_EQ(readFile(tree() / "patch/channels/linux/8/checksums.txt"),
              readFile(tree() / "patch/channels/linux/1/checksums.txt"));
    // Rollback's check of the chunk list finds the indexes in the shared store.
    EXPECT_TRUE(fs::exists(tree() / "patch/channels/linux/8/chunks.txt"));
    // 8 is above 7, so the check that turned version 1 away lets the document move to it.
    ProcessResult pointed = publish({"version", "--out", out, "--game-version", "8"}, "linux");
    EXPECT_EQ(pointed.exitCode, 0) << pointed.err;

    // Kept before linux is refreshed, so that the comparison below shows whether the windows
    // document changed by a single byte.
    const std::string windowsDocument = readFile(tree() / "patch/channels/windows/latest.txt");
    ProcessResult refreshed = publish({"refresh", "--out", out, "--expires-in", "7d"}, "linux");
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_NE(readFile(tree() / "patch/channels/linux/latest.txt").find("expires="), std::string::npos);
    EXPECT_EQ(readFile(tree() / "patch/channels/windows/latest.txt"), windowsDocument);
    // Refresh reads no document of another channel or of the default layout.
    ProcessResult none = publish({"refresh", "--out", out, "--expires-in", "7d"}, "");
    // Nothing was published in the default layout, so there is no document to refresh, although
    // both channels have one.
    EXPECT_EQ(none.exitCode, 2) << none.err;

    ProcessResult verified = verify();
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
}

TEST_F(PublishChannelsTest, VerifySaysWhichChannelEachProblemBelongsTo)
{
    publishChannel("linux", "linux", 1);
    publishChannel("windows", "windows", 1);
    // A third release in the default layout ships the same archive, so the chunk removed below is
    // missing for three owners.
    publishChannel("", "linux", 1);
    const fs::path patch = tree() / "patch";
    // This file belongs to windows alone, unlike the chunk removed next.
    fs::remove(patch / "channels/windows/1/files/bin/game.exe.gz");
    // A chunk both channels name is a problem of each.
    fs::remove(patch / "chunks" / *storedChunks(tree()).begin());
    // The capital letter makes this no valid channel name; verify must report the folder instead
    // of passing over it.
    fs::create_directories(patch / "channels/Beta");

    ProcessResult verified = verify();
    EXPECT_EQ(verified.exitCode, 3) << verified.out << verified.err;
    const std::string& out = verified.out;
    EXPECT_NE(out.find("channel windows: patch/channels/windows/1/files/bin/game.exe.gz: missing"), std::string::npos)
        << out;
    // Linux must not be blamed for a file in the folder of windows.
    EXPECT_EQ(out.find("channel linux: patch/channels/windows/"), std::string::npos) << out;
    // The one missing chunk is reported three times, once under each owner that names it.
    for (const char* whose : {"the default layout: patch/chunks/", "channel linux: patch/chunks/",
                              "channel windows: patch/chunks/"})
        EXPECT_NE(out.find(whose), std::string::npos) << whose << "\n" << out;
    EXPECT_NE(out.find("channel Beta: patch/channels/Beta: not a channel name"), std::string::npos) << out;
}

TEST_F(PublishChannelsTest, BranchesListTheChannelsAPlayerMaySwitchTo)
{
    publishChannel("", "linux", 1);
    publishChannel("beta", "linux", 1);
    const std::string out = tree().string();
    // Each line is a channel name, a tab and a title; an empty name stands for the default layout.
    // The input mixes line ends, has a blank line and holds an accented letter in UTF-8, to show
    // what the command evens out.
    const fs::path list = dir_.write("branches.txt", "\tLive\r\nbeta\tPublic t\xC3\xA9st\n\n");
    for (const std::string channel : {"", "beta"}) {
        ProcessResult result = publish({"branches", "--in", list.string(), "--out", out}, channel);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // In the code page, one line end each.
        const fs::path folder = channel.empty() ? tree() / "patch" : tree() / "patch/channels" / channel;
        // The carriage return and the blank line are gone, and the two bytes C3 A9 have become the
        // single byte E9.
        EXPECT_EQ(readFile(folder / "branches.txt"), "\tLive\nbeta\tPublic t\xE9st\n");
    }
    ProcessResult verified = verify();
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;

    // Each input has one thing wrong, and the message must name it, with the line number where the
    // mistake belongs to one line. The last title holds an arrow, which has no byte in the code
    // page.
    const struct {
        const char* name;
        std::string content;
        const char* says;
    } refused[] = {
        {"no tab", "\tLive\nbeta Public test\n", "line 2: not NAME, a tab and a title"},
        {"no title", "\tLive\nbeta\t\n", "line 2: not NAME, a tab and a title"},
        {"a second tab", "\tLive\nbeta\tPublic\ttest\n", "line 2: not NAME, a tab and a title"},
        {"no channel name", "\tLive\nBeta\tPublic test\n", "'Beta' is no channel name"},
        {"listed twice", "\tLive\n\tAgain\n", "line 2: the default layout is listed before"},
        {"without its own channel", "beta\tPublic test\n", "does not list the default layout"},
        {"a title the code page cannot write", "\tLive \xE2\x86\x92\n", "cannot write the title"},
    };
    // The list published above; a refused input must leave it exactly as it was.
    const std::string before = readFile(tree() / "patch/branches.txt");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir_.write("refused.txt", c.content);
        ProcessResult result = publish({"branches", "--in", input.string(), "--out", out}, "");
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(readFile(tree() / "patch/branches.txt"), before);
    }

    // A branch that publishes nothing would leave the players who choose it without updates.
    fs::remove(tree() / "patch/channels/beta/latest.txt");
    // The signature goes with its document, so the channel has no version document at all rather
    // than a stray signature.
    fs::remove(tree() / "patch/channels/beta/latest.sig");
    verified = verify();
    EXPECT_EQ(verified.exitCode, 3) << verified.out << verified.err;
    // The problem is put on the layout whose list makes the offer, not on beta.
    EXPECT_NE(verified.out.find("the default layout: patch/branches.txt: offers channel beta, which publishes no "
                                "version document"),
              std::string::npos)
        << verified.out;
}

TEST_F(PublishChannelsTest, NamesNoLauncherCanReadAreRefused)
{
    const std::string out = tree().string();
    const std::string game = (dir_.path() / "linux").string();
    // A capital letter, a slash, a parent directory, an underscore and a name one character too
    // long: 33 is refused here, while 32 is accepted at the end of the test.
    for (const std::string& name : std::vector<std::string>{"Linux", "a/b", "..", "a_b", std::string(33, 'a')}) {
        SCOPED_TRACE(name);
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"release", "--game", game, "--version", "1", "--out", out},
              std::vector<std::string>{"version", "--out", out, "--game-version", "1"},
              std::vector<std::string>{"refresh", "--out", out, "--expires-in", "7d"},
              std::vector<std::string>{"news", "--in", (dir_.path() / "news.txt").string(), "--out", out},
              std::vector<std::string>{"rollback", "--out", out, "--to", "1", "--as", "2"},
              std::vector<std::string>{"branches", "--in", (dir_.path() / "news.txt").string(), "--out", out}}) {
            // The last command gets the news text, which is no list of branches. That the
            // complaint is still about the name shows that the name is checked before the input.
            ProcessResult result = publish(words, name);
            // A bad name gives exit code 1, unlike the 2 for refused content. Together with the
            // message this tells the refusal from other failures, such as refresh finding no
            // document in a tree that does not exist.
            EXPECT_EQ(result.exitCode, 1) << words.front() << ": " << result.err;
            EXPECT_NE(result.err.find("is no channel name"), std::string::npos) << result.err;
        }
    }
    // Not even the output directory was made, so each command refused the name before it wrote
    // anything.
    EXPECT_FALSE(fs::exists(tree()));
    // The longest name there may be is one.
    ProcessResult longest = publish({"release", "--game", game, "--version", "1", "--out", out}, std::string(32, 'a'));
    EXPECT_EQ(longest.exitCode, 0) << longest.err;
}

} // namespace
} // namespace orvendal
