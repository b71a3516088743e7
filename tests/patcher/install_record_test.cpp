#include "patcher/install_record.h"
#include "patcher/patcher.h"

#include "config/ini_reader.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"
#include "support/text_mode.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvendal {
namespace {

namespace fs = std::filesystem;

// The record's lines as text mode writes them.
std::string lines(std::initializer_list<const char*> paths)
{
    std::string text;
    for (const char* path : paths)
        text += std::string(path) + std::string(test::textModeLineEnd);
    return text;
}

// Only path is set; the other fields of each entry keep their defaults, so the record tests depend
// on paths and their order alone.
std::vector<PatchFileEntry> entriesFor(std::initializer_list<const char*> paths)
{
    std::vector<PatchFileEntry> entries;
    for (const char* path : paths) {
        PatchFileEntry entry;
        entry.path = path;
        entries.push_back(entry);
    }
    return entries;
}

// Goes through a full Patcher because reading also publishes state and a status message. Both are
// checked on every read, including those of missing or malformed files, and a mismatch is reported
// without stopping the caller from getting the version.
std::int32_t readVersion(const test::TempDir& dir)
{
    PatcherEnvironment environment;
    environment.programDirectory = dir.wide();
    Patcher patcher(environment);
    std::int32_t version = patcher.readInstalledVersion(dir.wide());
    EXPECT_EQ(patcher.state, PatcherState::ReadingInstalledVersion);
    EXPECT_EQ(patcher.statusMessage.get(), L"Determining installed version...");
    return version;
}

TEST(InstalledVersion, WrittenAsBareDecimalAndReadBack)
{
    for (std::int32_t version : {0, 1, 42, -7, 2147483647}) {
        test::TempDir dir;
        // The old content is longer than any version written here, so a write that failed to
        // truncate would show: 42 over it would leave "429999" and the old text behind.
        dir.write("Orvendal.ini", "999999\nold content that is longer");
        writeInstalledVersion(dir.wide(), version);
        EXPECT_EQ(dir.read("Orvendal.ini"), std::to_string(version));
        EXPECT_EQ(readVersion(dir), version);
    }
}

// A version recorded with a channel counts only for a run of that channel;
// one without counts for the build's own. Older launchers read the number.
TEST(InstalledVersion, CountsOnlyForTheChannelItWasRecordedFor)
{
    const struct {
        std::string buildChannel;
        std::optional<std::string> recordedChannel;
        std::int32_t version;
    } cases[] = {
        {"", std::nullopt, 5}, {"", std::string(), 5}, {"", std::string("beta"), 0},
        {"beta", std::nullopt, 5}, {"beta", std::string("beta"), 5}, {"beta", std::string(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buildChannel + "/" + c.recordedChannel.value_or("(none)"));
        test::TempDir dir;
        writeInstalledVersion(dir.wide(), 5, {}, c.recordedChannel);
        EXPECT_EQ(toInt(dir.read("Orvendal.ini")), 5);
        PatcherEnvironment environment;
        environment.programDirectory = dir.wide();
        environment.deployment.channel = c.buildChannel;
        Patcher patcher(environment);
        EXPECT_EQ(patcher.readInstalledVersion(dir.wide()), c.version);
    }
}

TEST(InstalledVersion, ReadsWhateverTheFileHolds)
{
    // Digits are read up to the first other character, so "1.03" gives 1 and "12abc" gives 12.
    // 2147483648 is one past the 32-bit maximum and gives 0, not a clamped value.
    const struct {
        const char* content;
        std::int32_t version;
    } cases[] = {
        {"", 0}, {"0", 0}, {"12\n", 12}, {"12\r\n", 12}, {"12abc", 12}, {"abc", 0},
        {"1.03", 1}, {"2147483648", 0}, {"-3", -3},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.write("Orvendal.ini", c.content);
        EXPECT_EQ(readVersion(dir), c.version) << "content: " << c.content;
    }
    // A missing file reads as version 0, the same as unreadable content.
    test::TempDir missing;
    EXPECT_EQ(readVersion(missing), 0);
}

// What decides whether the window offers Play or Install: the version a
// run wrote when it installed every file, else the files themselves.
TEST(GameInstalled, AVersionOrTheGameAndEveryRecordedFile)
{
    const struct {
        const char* what;
        const char* settings; // nullptr: no settings file
        bool game;            // system/Velquin.exe is there
        const char* record;   // nullptr: no record
        bool installed;
    } cases[] = {
        {"an empty program directory", nullptr, false, nullptr, false},
        {"a run installed every file", "3", false, nullptr, true},
        {"the first install stopped before the game", "0", false, "a.dat\nsystem/Velquin.exe\n", false},
        {"the first install stopped before a listed file", "0", true, "a.dat\nsystem/Velquin.exe\n", false},
        {"an update under way, every file there", "0", true, "b.dat\nsystem/Velquin.exe\n", true},
        {"no settings file, every file there", nullptr, true, "b.dat\n", true},
        {"lines that name no file of the directory", "", true, "../outside.dat\n\nb.dat\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.write("b.dat", "beta");
        if (c.settings)
            dir.write("Orvendal.ini", c.settings);
        if (c.game)
            dir.write("system/Velquin.exe", "game");
        if (c.record)
            dir.write("unins.ini", c.record);
        EXPECT_EQ(gameInstalled(dir.wide(), L"system\\Velquin.exe"), c.installed);
    }
}

TEST(InstallRecord, OnlyEverGrows)
{
    test::TempDir dir;
    // Even an empty list creates the record file.
    writeInstallRecord(dir.wide(), {});
    EXPECT_TRUE(fs::exists(dir.path() / "unins.ini"));
    EXPECT_EQ(dir.read("unins.ini"), "");

    writeInstallRecord(dir.wide(), entriesFor({"a.dat", "data/b.dat"}));
    EXPECT_EQ(dir.read("unins.ini"), lines({"a.dat", "data/b.dat"}));

    // The same list again adds nothing; a later list that drops a file keeps it.
    writeInstallRecord(dir.wide(), entriesFor({"a.dat", "data/b.dat"}));
    // data/b.dat is already recorded, so only c.dat is appended, after the existing lines.
    writeInstallRecord(dir.wide(), entriesFor({"data/b.dat", "c.dat"}));
    EXPECT_EQ(dir.read("unins.ini"), lines({"a.dat", "data/b.dat", "c.dat"}));

    // Comparison is exact and case-sensitive; a path twice in one list goes in twice.
    writeInstallRecord(dir.wide(), entriesFor({"A.dat", "d.dat", "d.dat"}));
    EXPECT_EQ(dir.read("unins.ini"), lines({"a.dat", "data/b.dat", "c.dat", "A.dat", "d.dat", "d.dat"}));
}

TEST(InstallRecord, RecognisesLinesWrittenWithWindowsLineEnds)
{
    test::TempDir dir;
    dir.write("unins.ini", "a.dat\r\nsystem\\Velquin.exe\r\n");
    writeInstallRecord(dir.wide(), entriesFor({"a.dat", "system\\Velquin.exe", "new.dat"}));
    // Existing lines keep their CRLF bytes while the new one gets the platform's line end. If the
    // carriage return counted as part of the path, a.dat would not match and would be recorded
    // again.
    EXPECT_EQ(dir.read("unins.ini"), "a.dat\r\nsystem\\Velquin.exe\r\n" + lines({"new.dat"}));
}

TEST(Uninstall, RemovesRecordedFilesCopiesAndEmptiedDirectoriesOnly)
{
    test::TempDir outer;
    const fs::path program = outer.path() / "game";
    fs::create_directories(program);
    auto put = [&](const char* relative) { test::writeFile(program / relative, std::string("x") + relative); };
    for (const char* p : {"data/maps", "data/sounds", "system", "empty/sub"})
        fs::create_directories(program / p);

    put("data/maps/a.dat");
    put("data/maps/a.dat.gz");
    put("data/sounds/s.ogg");
    put("data/keep.dat");  // not recorded: it and its directory stay
    put("b.dat");
    put("b.dat.gz");
    put("system/Velquin.exe");
    put("Orvendal.exe");
    put("Orvendal.ini");
    test::writeFile(outer.path() / "outside.dat", "x");
    test::writeFile(program / "unins.ini",
                    "data/maps/a.dat\n"
                    "data\\sounds\\s.ogg\r\n"
                    "b.dat\n"
                    "\n"
                    "system/Velquin.exe\n"
                    "../outside.dat\n"
                    "/tmp/../" + outer.path().filename().string() + "/outside.dat\n"
                    // Absolute, and on Windows drive-qualified.
                    + test::utf8Of(outer.path() / "outside.dat") + "\n"
                    "never/installed.dat\n"
                    "empty/sub/gone.dat");

    uninstall(test::widePath(program), test::widePath(program / "Orvendal.exe"));

    EXPECT_EQ(test::listTree(program), (std::vector<std::string>{"Orvendal.exe", "data", "data/keep.dat"}));
    // Beside the program directory, everything is still there.
    EXPECT_EQ(test::listTree(outer.path()), (std::vector<std::string>{"game", "game/Orvendal.exe", "game/data",
                                                                      "game/data/keep.dat", "outside.dat"}));
}

TEST(Uninstall, WithoutRecordRemovesOnlyTheSettingsFile)
{
    for (const char* record : {static_cast<const char*>(nullptr), ""}) {
        test::TempDir dir;
        dir.write("Orvendal.ini", "5");
        dir.write("a.dat", "a");
        if (record)
            dir.write("unins.ini", record);
        uninstall(dir.wide(), test::widePath(dir.path() / "Orvendal.exe"));
        EXPECT_FALSE(fs::exists(dir.path() / "Orvendal.ini"));
        EXPECT_FALSE(fs::exists(dir.path() / "unins.ini"));
        EXPECT_TRUE(fs::exists(dir.path() / "a.dat"));
    }
}

// Whatever the launcher itself may leave in the program directory goes with
// the uninstall: its settings file, record, refused launcher, rollout bucket
// and speed limit with their staging files, an interrupted self-update's download with its resume
// record, the replaced launcher, both logs (named after the launcher, which
// stays), and what an interrupted update left beside a recorded file. A
// folder at any of those names is no launcher's: it stays, and the log says
// why. So do the player's own files.
TEST(Uninstall, RemovesEveryFileOfTheLaunchersOwnButNoFolderAtTheirNames)
{
    test::TempDir dir;
    const fs::path program = dir.path();
    const char* ownFiles[] = {
        "Orvendal.ini", "Orvendal.ini.orvendal-new", "unins.ini.orvendal-new", "refused_launcher.txt",
        "refused_launcher.txt.orvendal-new", "rollout_bucket.txt", "rollout_bucket.txt.orvendal-new",
        "speed_limit.txt", "speed_limit.txt.orvendal-new", "latest_launcher.download",
        "latest_launcher.download.orvendal-resume",
        "branch.txt", "branch.txt.orvendal-new",
        "Velquin.log", "Velquin.previous.log",
        "data/big.bin", "data/big.bin.gz", "data/big.bin.gz.orvendal-resume", "data/big.bin.orvendal-new",
        "data/big.bin.orvendal-partial",
    };
    for (const char* name : ownFiles)
        dir.write(name, name);
    dir.write("unins.ini", lines({"data/big.bin", "maps"}));
    dir.write("Velquin.exe", "the launcher");
    dir.write("Orvendal.log", "not this launcher's log");
    // Folders of the player's at a recorded file's name and at one of the launcher's own.
    dir.write("maps/mine.map", "mine");
    fs::create_directories(program / "old_launcher.bak");

    test::StderrCapture log;
    uninstall(test::widePath(program), test::widePath(program / "Velquin.exe"));
    const std::string said = log.text();
    EXPECT_EQ(test::listTree(program), (std::vector<std::string>{"Orvendal.log", "Velquin.exe", "maps", "maps/mine.map",
                                                                 "old_launcher.bak"}));
    EXPECT_NE(said.find("Left in place, a folder at the name of a recorded file: maps"), std::string::npos) << said;
    EXPECT_NE(said.find("Left in place, a folder at the name of a file of the launcher's own: " +
                        platform::nativePath(test::widePath(program) + L"/old_launcher.bak")),
              std::string::npos)
        << said;
}

} // namespace
} // namespace orvendal
