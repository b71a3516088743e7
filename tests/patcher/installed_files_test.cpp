// The record of the installed files: what it vouches for, the check that
// reads only the files it cannot vouch for, and every record it refuses.

#include "patcher/installed_files.h"
#include "patcher/patcher.h"

#include "chunks/chunk_layout.h"
#include "local_check_fixture.h"
#include "platform/file_system.h"
#include "support/file_clock.h"
#include "support/temp_dir.h"
#include "transfer/digests.h"
#include "transfer/sha256_stream.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace orvendal {
namespace {

namespace fs = std::filesystem;
using test::environmentIn;
using test::listLine;

std::string crcOf(const std::string& content)
{
    return crc32Text(crc32Update(0, content.data(), content.size()));
}

std::string lineFor(const std::string& path, const std::string& content)
{
    return listLine(path, static_cast<std::int64_t>(content.size()), 10, crcOf(content));
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// The files of `list` as a check finds them in `dir`: every current one with
// its facts.
std::vector<PatchFileEntry> checked(const test::TempDir& dir, const std::string& list,
                                    const InstalledFiles* record = nullptr)
{
    Patcher patcher(environmentIn(dir));
    std::vector<PatchFileEntry> entries = patcher.parsePatchInfo(list);
    EXPECT_FALSE(entries.empty());
    patcher.checkLocalFiles(dir.wide(), entries, record);
    return entries;
}

// What a run that ended well with `list` leaves: every file checked, then
// the record, right away: it waits itself for the clock to pass the files.
void recordRun(const test::TempDir& dir, const std::string& list, const std::vector<std::wstring>& playerFiles = {})
{
    const std::vector<PatchFileEntry> entries = checked(dir, list);
    writeInstalledFiles(dir.wide(), 7, std::string(64, 'c'), entries, playerFiles);
}

const PatchFileEntry& entryOf(const std::vector<PatchFileEntry>& entries, const std::string& path)
{
    for (const PatchFileEntry& entry : entries)
        if (entry.path == path)
            return entry;
    throw std::runtime_error("no entry " + path);
}

TEST(InstalledFiles, RecordsWhatTheRunLeftAndVouchesForIt)
{
    test::TempDir dir;
    dir.write("a.dat", "123456789");
    dir.write("sub/b.dat", "abc");
    dir.write("config.ini", "the player's");
    dir.write("changed.dat", "old");
    const std::string list = lineFor("a.dat", "123456789") + lineFor("sub/b.dat", "abc") +
                             lineFor("config.ini", "the player's") + lineFor("changed.dat", "old") +
                             lineFor("missing.dat", "not there");
    recordRun(dir, list, {L"config.ini"});

    const InstalledFiles record = readInstalledFiles(dir.wide());
    EXPECT_EQ(record.gameVersion, 7);
    EXPECT_EQ(record.chunkListDigest, std::string(64, 'c'));
    // Neither the player's file nor one the run found missing.
    ASSERT_EQ(record.files.size(), 3u);
    for (const auto& [path, content] : {std::pair<std::string, std::string>{"a.dat", "123456789"},
                                        {"sub/b.dat", "abc"}, {"changed.dat", "old"}}) {
        SCOPED_TRACE(path);
        const RecordedFile* recorded = record.find(path);
        ASSERT_NE(recorded, nullptr);
        EXPECT_EQ(recorded->size, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(recorded->crc32, crcOf(content));
        const std::optional<platform::FileFacts> now = platform::fileFacts(test::widePath(dir.path() / path));
        ASSERT_TRUE(now);
        EXPECT_TRUE(record.vouchesFor(*recorded, *now));
    }

    // The next version changes one file: the record tells which without a read.
    const std::vector<PatchFileEntry> next =
        checked(dir, lineFor("a.dat", "123456789") + lineFor("sub/b.dat", "abc") + lineFor("changed.dat", "new"),
                &record);
    EXPECT_FALSE(entryOf(next, "a.dat").needsUpdate);
    EXPECT_TRUE(entryOf(next, "a.dat").facts);
    EXPECT_FALSE(entryOf(next, "sub/b.dat").needsUpdate);
    EXPECT_TRUE(entryOf(next, "changed.dat").needsUpdate);
    EXPECT_TRUE(entryOf(next, "changed.dat").installedAsRecorded);
    EXPECT_FALSE(entryOf(next, "changed.dat").facts);
}

// Each way a file can change behind the launcher's back, into the content
// the next version publishes: a check that trusted the record would mark
// the file (installed for the old entry) without reading it; one that reads
// it finds it current. A time stamp set alone leaves the old content, which
// the read finds old.
TEST(InstalledFiles, EveryChangeBehindTheLaunchersBackIsRead)
{
    const std::string before = "the old content";
    const std::string after = "the new content";
    ASSERT_EQ(before.size(), after.size());
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> change;
        bool current; // what the read finds
    } cases[] = {
        {"rewritten with its size, the time stamp restored",
         [&](const fs::path& file) {
             const std::int64_t stamp = platform::fileFacts(test::widePath(file))->modified;
             test::writeFile(file, after);
             test::setModificationTime(file, stamp);
         },
         true},
        {"another size", [&](const fs::path& file) { test::writeFile(file, after + "!"); }, false},
        {"its time stamp set",
         [&](const fs::path& file) {
             test::setModificationTime(file, platform::fileFacts(test::widePath(file))->modified - 1000);
         },
         false},
        {"replaced by another file with its time stamp",
         [&](const fs::path& file) {
             const fs::path other = file.parent_path() / "other.tmp";
             test::writeFile(other, after);
             test::setModificationTime(other, platform::fileFacts(test::widePath(file))->modified);
             ASSERT_TRUE(platform::replaceFile(test::widePath(other), test::widePath(file)));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("data/file.dat", before);
        dir.write("data/untouched.dat", before);
        recordRun(dir, lineFor("data/file.dat", before) + lineFor("data/untouched.dat", before));
        const InstalledFiles record = readInstalledFiles(dir.wide());
        ASSERT_EQ(record.files.size(), 2u);
        c.change(dir.path() / "data/file.dat");

        const std::vector<PatchFileEntry> entries =
            checked(dir, lineFor("data/file.dat", after) + lineFor("data/untouched.dat", after), &record);
        const PatchFileEntry& file = entryOf(entries, "data/file.dat");
        EXPECT_FALSE(file.installedAsRecorded);
        EXPECT_EQ(file.needsUpdate, !c.current);
        EXPECT_EQ(file.facts.has_value(), c.current);
        // The control: the record vouches for the file nobody touched.
        EXPECT_TRUE(entryOf(entries, "data/untouched.dat").installedAsRecorded);
    }
}

TEST(InstalledFiles, TrustsNoFileWrittenAsLateAsItself)
{
    InstalledFiles record;
    record.writtenAt = 1000;
    RecordedFile recorded;
    recorded.facts = {9, 990, 995, 0, 42, 7};
    const struct {
        const char* name;
        std::function<void(platform::FileFacts&)> now;
        bool vouched;
    } cases[] = {
        {"the facts recorded", [](platform::FileFacts&) {}, true},
        {"another size", [](platform::FileFacts& f) { f.size = 10; }, false},
        {"another modification time", [](platform::FileFacts& f) { f.modified = 991; }, false},
        {"another change time", [](platform::FileFacts& f) { f.changed = 996; }, false},
        {"another file", [](platform::FileFacts& f) { f.fileIdLow = 43; }, false},
        {"another file of a 128-bit id", [](platform::FileFacts& f) { f.fileIdHigh = 1; }, false},
        {"another volume", [](platform::FileFacts& f) { f.volume = 8; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FileFacts now = recorded.facts;
        c.now(now);
        EXPECT_EQ(record.vouchesFor(recorded, now), c.vouched);
    }
    // Written within the tick of the record's writing, or dated later: it
    // may have changed after its facts were taken, within the same tick.
    for (auto [modified, changed] : {std::pair(1000, 995), std::pair(990, 1000), std::pair(990, 1001),
                                     std::pair(5000, 995)}) {
        SCOPED_TRACE(std::to_string(modified) + " " + std::to_string(changed));
        RecordedFile late = recorded;
        late.facts.modified = modified;
        late.facts.changed = changed;
        EXPECT_FALSE(record.vouchesFor(late, late.facts));
    }
}

std::string withDigest(std::string body)
{
    Sha256Stream digest;
    digest.update(body.data(), body.size());
    return body + "sha256\t" + digest.finishHex() + "\n";
}

std::string withoutDigest(const std::string& record)
{
    return record.substr(0, record.rfind("sha256\t"));
}

TEST(InstalledFiles, ADamagedOrForeignRecordVouchesForNothing)
{
    test::TempDir dir;
    dir.write("a.dat", "123456789");
    recordRun(dir, lineFor("a.dat", "123456789"));
    const std::string pristine = dir.read("installed_files.txt");
    ASSERT_FALSE(pristine.empty());
    test::TempDir other;
    other.write("a.dat", "123456789");
    auto replacing = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::function<std::string()> record;
        const test::TempDir& readIn;
    } cases[] = {
        {"a byte of it changed", [&] { return replacing(pristine, "\t7\n", "\t8\n"); }, dir},
        {"cut short", [&] { return pristine.substr(0, pristine.size() / 2); }, dir},
        {"without its digest", [&] { return withoutDigest(pristine); }, dir},
        {"empty", [] { return std::string(); }, dir},
        {"of another program directory", [&] { return pristine; }, other},
        {"of another format",
         [&] { return withDigest(replacing(withoutDigest(pristine), "installed files 1", "installed files 2")); },
         dir},
        {"of the other system",
         [&] {
             const std::string kind = platform::factsKind();
             return withDigest(replacing(withoutDigest(pristine), kind,
                                         kind == "posix-ns" ? "windows-filetime" : "posix-ns"));
         },
         dir},
        {"with a line of another kind", [&] { return withDigest(withoutDigest(pristine) + "flie\ta.dat\n"); }, dir},
        {"with a file twice",
         [&] {
             const std::string body = withoutDigest(pristine);
             return withDigest(body + body.substr(body.find("file\t")));
         },
         dir},
        {"with a malformed number", [&] { return withDigest(replacing(withoutDigest(pristine), "\t9\t", "\t9x\t")); },
         dir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.readIn.write("installed_files.txt", c.record());
        const InstalledFiles record = readInstalledFiles(c.readIn.wide());
        EXPECT_EQ(record.gameVersion, 0);
        EXPECT_TRUE(record.files.empty());
    }
    // The control: the record as written, where it was written.
    dir.write("installed_files.txt", pristine);
    EXPECT_EQ(readInstalledFiles(dir.wide()).files.size(), 1u);
    EXPECT_EQ(readInstalledFiles(test::TempDir().wide()).gameVersion, 0);
}

// A file installed for another entry than the one published now is about to
// be rebuilt: when the check must read it, it cuts it in the same pass.
TEST(CheckLocalFiles, CutsInItsPassOnlyAFileInstalledForAnotherEntry)
{
    test::TempDir dir;
    const std::string big = randomBytes(2 << 20, 1);
    const std::string small = randomBytes(100'000, 2);
    dir.write("big.pak", big);
    dir.write("same.pak", big);
    dir.write("small.pak", small);
    recordRun(dir, lineFor("big.pak", big) + lineFor("same.pak", big) + lineFor("small.pak", small));
    const InstalledFiles record = readInstalledFiles(dir.wide());
    // Changed behind the launcher's back: the record cannot vouch for them.
    const std::string changed = randomBytes(2 << 20, 3);
    dir.write("big.pak", changed);
    dir.write("same.pak", changed);
    dir.write("small.pak", randomBytes(100'000, 4));
    dir.write("unrecorded.pak", changed);
    const std::string list = lineFor("big.pak", randomBytes(2 << 20, 5)) + lineFor("same.pak", big) +
                             lineFor("small.pak", randomBytes(100'000, 6)) + lineFor("unrecorded.pak", big);

    const std::vector<PatchFileEntry> entries = checked(dir, list, &record);
    for (const PatchFileEntry& entry : entries) {
        EXPECT_TRUE(entry.needsUpdate) << entry.path;
        EXPECT_FALSE(entry.installedAsRecorded) << entry.path;
    }
    chunks::LayoutCutter cutter;
    cutter.feed(changed.data(), changed.size());
    const std::optional<chunks::ChunkLayout> layout = cutter.finish();
    ASSERT_TRUE(layout);
    const PatchFileEntry& cut = entryOf(entries, "big.pak");
    ASSERT_TRUE(cut.installedChunks);
    ASSERT_EQ(cut.installedChunks->size(), layout->size());
    for (std::size_t i = 0; i < layout->size(); ++i) {
        EXPECT_EQ((*cut.installedChunks)[i].digest, (*layout)[i].digest);
        EXPECT_EQ((*cut.installedChunks)[i].offset, (*layout)[i].offset);
        EXPECT_EQ((*cut.installedChunks)[i].size, (*layout)[i].size);
    }
    // Installed for the entry published now (a change nobody expected), too
    // small for chunk data, or unknown to the record: the pass does not cut.
    EXPECT_FALSE(entryOf(entries, "same.pak").installedChunks);
    EXPECT_FALSE(entryOf(entries, "small.pak").installedChunks);
    EXPECT_FALSE(entryOf(entries, "unrecorded.pak").installedChunks);
}

} // namespace
} // namespace orvendal
