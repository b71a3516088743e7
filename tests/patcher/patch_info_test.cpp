/*
 * Checks how the patcher turns the text of a file list into entries, and the helpers that judge,
 * URL-encode and localise the paths in it. The tests run tables of inputs through the path helpers
 * or through a Patcher built on a temporary directory, and compare what comes back. For parsing
 * that means the returned entries and the running totals bytesTotal and bytesDone, which belong to
 * the Patcher and are set anew by each parse. One unusable line empties the whole result, and some
 * names are refused only in a Windows build.
 */
#include "patcher/patcher.h"
#include "patcher/published_path.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace orvendal {
namespace {

// Exactly 64 hex digits, the length at which the parser cuts the field, so this value comes back
// from a parse unchanged.
const std::string sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

PatcherEnvironment environmentIn(const test::TempDir& dir)
{
    PatcherEnvironment environment;
    environment.programDirectory = dir.wide();
    environment.launcherPath = dir.wide() + L"/Orvendal.exe";
    return environment;
}

// Both slash kinds separate components, and a component that is empty, "." or ".." makes the path
// unsafe. Dots inside a longer component are ordinary, so "a..b/c..." passes.
TEST(PublishedPath, OnlyPathsInsideTheProgramDirectoryAreSafe)
{
    struct Case {
        std::string path;
        bool safe;
    };
    // The drive rule looks at a letter followed directly by a colon: "c:relative" is refused even
    // without a slash, because Windows resolves it against that drive's current directory, while
    // "ab:c" passes.
    const Case cases[] = {
        {"a.dat", true},
        {"system/Velquin.exe", true},
        {"data\\maps\\a.dat", true},
        {"data/maps\\a.dat", true},
        {".hidden", true},
        {"a..b/c...", true},
        {"ab:c", true},  // a colon after the first letter is an ordinary character
        {"caf\xe9.txt", true},
        {"with space.txt", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"C:\\Windows\\x.dll", false},
        {"c:relative", false},
        {"..", false},
        {"../outside", false},
        {"data/../../outside", false},
        {"data\\..\\..\\outside", false},
        {"data/..", false},
        {".", false},
        {"./a", false},
        {"a/./b", false},
        {"a//b", false},
        {"a\\\\b", false},
        {"a/", false},
        {"a\\", false},
        {"a\nb", false},
        {"a\rb", false},
        {"tab\x01", false},
        {"del\x7f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafePublishedPath(c.path), c.safe) << "path: " << c.path;
}

// Encoding works byte by byte without converting the character set: the single byte E9 becomes
// %E9, not the two bytes UTF-8 would use. The percent sign is itself encoded, otherwise a name
// such as "c%d" could be decoded into something else by the server. A backslash becomes %5C and is
// not turned into a slash.
TEST(PublishedPath, UrlEncodingKeepsSlashesAndEncodesMeaningfulBytes)
{
    struct Case {
        std::string path;
        std::string encoded;
    };
    const Case cases[] = {
        {"system/Velquin.exe", "system/Velquin.exe"},
        {"a b.txt", "a%20b.txt"},
        {"a#b?c%d", "a%23b%3Fc%25d"},
        {"caf\xe9.txt", "caf%E9.txt"},
        {"x\x7fy\x01", "x%7Fy%01"},
        {"back\\slash", "back%5Cslash"},
        {"keep-._~!$&'()*+,;=:@", "keep-._~!$&'()*+,;=:@"},
        {"q\"<>^`{|}[]", "q%22%3C%3E%5E%60%7B%7C%7D%5B%5D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeUrlPath(c.path), c.encoded) << "path: " << c.path;
}

TEST(PublishedPath, LocalPathJoinsWithBackslash)
{
    // Only the joint is a backslash; slashes within the published path stay as they are.
    EXPECT_EQ(localPathOf(L"/games/x", "data/a.dat"), L"/games/x\\data/a.dat");
}

struct ParsedEntry {
    std::string path;
    std::int64_t size;
    std::int64_t compressedSize;
    std::string crc32;
    std::string sha256;
};

// Besides the five parsed fields this demands a fresh state: no update marked, no failure and no
// error text. An entry with the right columns but a flag left set therefore counts as different.
bool operator==(const PatchFileEntry& e, const ParsedEntry& p)
{
    return e.path == p.path && e.size == p.size && e.compressedSize == p.compressedSize && e.crc32 == p.crc32 &&
           e.sha256 == p.sha256 && !e.needsUpdate && !e.failed && e.errorText.empty();
}

TEST(ParsePatchInfo, BuildsEntriesFromWellFormedLists)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<ParsedEntry> entries;
    };
    const std::string longSha = sha + "ffff";
    // Fields are split at runs of tabs, so leading, doubled and trailing tabs add no empty fields.
    // A size that is not a number or exceeds INT64_MAX reads as 0 without spoiling the line:
    // 9223372036854775807 is kept, one more gives 0. The checksum columns are not checked for hex
    // digits, as the "z" shows. "p.gz.gz.gz" may stand beside "p.gz" because it is two suffixes
    // away, not one.
    const Case cases[] = {
        {"bare line feeds", "a.dat\t10\t5\tABCDEF01\t" + sha + "\nb/c.dat\t0\t20\t00000000\t" + sha,
         {{"a.dat", 10, 5, "ABCDEF01", sha}, {"b/c.dat", 0, 20, "00000000", sha}}},
        {"windows line ends", "a.dat\t10\t5\tABCDEF01\t" + sha + "\r\nb/c.dat\t0\t20\t00000000\t" + sha + "\r\n",
         {{"a.dat", 10, 5, "ABCDEF01", sha}, {"b/c.dat", 0, 20, "00000000", sha}}},
        {"extra fields ignored", "a\t1\t2\tAB\t" + sha + "\textra\tmore\n", {{"a", 1, 2, "AB", sha}}},
        {"runs of tabs", "\ta\t\t1\t\t\t2\tAB\t" + sha + "\t\n", {{"a", 1, 2, "AB", sha}}},
        {"lower-case crc upper-cased", "a\t1\t2\tabcdef0z\t" + sha, {{"a", 1, 2, "ABCDEF0Z", sha}}},
        {"long sha cut to 64", "a\t1\t2\tAB\t" + longSha, {{"a", 1, 2, "AB", sha}}},
        {"short sha kept whole", "a\t1\t2\tAB\tabc", {{"a", 1, 2, "AB", "abc"}}},
        {"sizes beyond 4 GiB", "a\t4294967301\t2147483648\tAB\t" + sha, {{"a", 4294967301, 2147483648, "AB", sha}}},
        {"out-of-range sizes read 0", "a\t9223372036854775808\t99999999999999999999\tAB\t" + sha,
         {{"a", 0, 0, "AB", sha}}},
        {"largest size", "a\t9223372036854775807\tx\tAB\t" + sha, {{"a", INT64_MAX, 0, "AB", sha}}},
        {"blank lines skipped", "\n\r\na\t1\t2\tAB\t" + sha + "\n\n\r\nb\t3\t4\tCD\t" + sha + "\n\n",
         {{"a", 1, 2, "AB", sha}, {"b", 3, 4, "CD", sha}}},
        {"duplicates kept", "a\t1\t2\tAB\t" + sha + "\na\t1\t2\tAB\t" + sha,
         {{"a", 1, 2, "AB", sha}, {"a", 1, 2, "AB", sha}}},
        {"names that only resemble a copy's", "p.gz\t1\t2\tAB\t" + sha + "\np.gzip\t3\t4\tCD\t" + sha +
                                                 "\np.gz.gz.gz\t5\t6\tEF\t" + sha,
         {{"p.gz", 1, 2, "AB", sha}, {"p.gzip", 3, 4, "CD", sha}, {"p.gz.gz.gz", 5, 6, "EF", sha}}},
        {"nothing at all", "", {}},
        {"only blank lines", "\n\r\n\n", {}},
    };
    test::TempDir dir;
    // One Patcher parses every case in turn, so entries left over from an earlier list would show
    // up as a wrong count.
    Patcher patcher(environmentIn(dir));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entries = patcher.parsePatchInfo(c.text);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(entries.size(), c.entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE(entries[i] == c.entries[i]) << "entry " << i << ": " << entries[i].path;
    }
}

TEST(ParsePatchInfo, UnusableListsGiveNoEntries)
{
    // A valid line accompanies nearly every bad one, so an empty result proves that the whole list
    // is refused rather than just the bad line skipped.
    const std::string good = "ok.dat\t1\t2\tAB\t" + sha + "\n";
    // In the empty column case the two tabs count as one separator, leaving a, 1, AB and the
    // digest: four fields where five are needed. A line of tabs alone has no fields but is not
    // blank, so it is refused instead of skipped. For copies' names the separators count as equal:
    // "d/p" plus ".gz" collides with "d\p.gz".
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"four fields", good + "a\t1\t2\tAB\n"},
        {"one field", good + "a\n"},
        {"tabs only", good + "\t\t\t\n"},
        {"empty column shifts the rest", good + "a\t1\t\tAB\t" + sha + "\n"},
        {"absolute path", good + "/etc/cron.d/x\t1\t2\tAB\t" + sha + "\n"},
        {"backslash root", "\\x\t1\t2\tAB\t" + sha + "\n" + good},
        {"drive", good + "C:\\x\t1\t2\tAB\t" + sha + "\n"},
        {"parent component", good + "data/../../x\t1\t2\tAB\t" + sha + "\n"},
        {"dot component", good + "./x\t1\t2\tAB\t" + sha + "\n"},
        {"empty component", good + "data//x\t1\t2\tAB\t" + sha + "\n"},
        {"trailing separator", good + "data/\t1\t2\tAB\t" + sha + "\n"},
        {"control character", good + "da\x1bta\t1\t2\tAB\t" + sha + "\n"},
        {"carriage return inside", good + "a\rb\t1\t2\tAB\t" + sha + "\n"},
        // Updating p downloads into p.gz, then deletes it.
        {"a path and its copy's name", good + "p\t1\t2\tAB\t" + sha + "\np.gz\t1\t2\tAB\t" + sha + "\n"},
        {"copy's name first, other separator", "d\\p.gz\t1\t2\tAB\t" + sha + "\n" + good + "d/p\t1\t2\tAB\t" + sha},
        {"copy of a copy", "p.gz.gz\t1\t2\tAB\t" + sha + "\np.gz\t1\t2\tAB\t" + sha},
        // Names the launcher keeps for its own files beside installed ones.
        {"a staging file's name", good + "data/a.dat.orvendal-new\t1\t2\tAB\t" + sha + "\n"},
        {"a set-aside staging file's name", good + "data/a.dat.Orvendal-Partial\t1\t2\tAB\t" + sha + "\n"},
        {"a resume record's name, in capitals", good + "a.dat.gz.ORVENDAL-RESUME\t1\t2\tAB\t" + sha + "\n"},
    };
    test::TempDir dir;
    Patcher patcher(environmentIn(dir));
    for (const auto& c : cases) {
        EXPECT_TRUE(patcher.parsePatchInfo(c.text).empty()) << c.name;
        // The valid line's size of 1 must not remain in the total once its list is refused.
        EXPECT_EQ(patcher.bytesTotal, 0) << c.name;
    }
}

// Names that Windows would take for a device or change, or for one file,
// make the list unusable on Windows: the launcher would write to a device,
// or update one file twice and report both done. Linux holds them apart.
TEST(ParsePatchInfo, NamesWindowsCannotHoldApartMakeTheListUnusableThere)
{
    // Everything but the path is valid here, so the name alone decides each case.
    auto line = [](const std::string& path) { return path + "\t1\t2\tAB\t" + sha + "\n"; };
    const std::string good = line("ok.dat");
    // "P" is downloaded into "P.gz", which Windows takes for the listed "p.gz". Likewise Windows
    // drops the final dot of "x.gz.", which makes it the copy of "x".
    const struct {
        const char* name;
        std::string text;
        bool usableOnWindows;
    } cases[] = {
        {"device", good + line("COM1"), false},
        {"device with an extension, in a folder", good + line("data/nul.txt"), false},
        {"device folder", good + line("Aux/x.dat"), false},
        {"device with a trailing blank", good + line("lpt1 "), false},
        {"trailing dot", good + line("readme."), false},
        {"stream", good + line("a.dat::$DATA"), false},
        {"stream of a folder", good + line("data/c:x"), false},
        {"forbidden character", good + line("what?.dat"), false},
        {"two spellings of one file", line("Data/x.dat") + good + line("data/X.DAT"), false},
        {"É and é (Windows-1252)", line("\xC9.txt") + line("\xE9.txt"), false},
        {"a file where another spelling is a folder", line("data") + line("Data/x.dat"), false},
        {"p.gz beside P", line("p.gz") + line("P"), false},
        {"x.gz. beside x", line("x") + line("x.gz."), false},
        // One folder spelled two ways holds two files alike on Windows.
        {"two spellings of one folder", line("Data/x.dat") + line("data/y.dat"), true},
        {"a path listed twice alike", good + good, true},
        {"names that only resemble devices", line("COM10") + line("console.txt") + line("nul_x"), true},
    };
    test::TempDir dir;
    Patcher patcher(environmentIn(dir));
    for (const auto& c : cases) {
#ifdef _WIN32
        const bool usable = c.usableOnWindows;
#else
        // Elsewhere every list in the table has to parse, including those with device names and
        // differing only in case.
        const bool usable = true;
#endif
        EXPECT_EQ(patcher.parsePatchInfo(c.text).empty(), !usable) << c.name;
    }
}

TEST(ParsePatchInfo, TotalIsRecomputedEachTime)
{
    test::TempDir dir;
    Patcher patcher(environmentIn(dir));
    // The total adds the second column, the unpacked sizes: 100 + 23 = 123. The compressed sizes
    // of 2 do not count.
    const std::string list = "a\t100\t2\tAB\t" + sha + "\nb\t23\t2\tAB\t" + sha + "\n";
    // A leftover progress value, which parsing has to set back to 0.
    patcher.bytesDone = 77;
    patcher.parsePatchInfo(list);
    EXPECT_EQ(patcher.bytesTotal, 123);
    EXPECT_EQ(patcher.bytesDone, 0);
    // Parsing the same list again must give 123, not 246.
    patcher.parsePatchInfo(list);
    EXPECT_EQ(patcher.bytesTotal, 123);
}

TEST(ParsePatchInfo, TotalBeyondFourGibIsKeptWhole)
{
    test::TempDir dir;
    Patcher patcher(environmentIn(dir));
    // 4294967296 + 2147483647 = 6442450943. In 32 bits the first size would become 0 and the total
    // 2147483647, so this catches a narrowing of either the sizes or the sum.
    patcher.parsePatchInfo("a\t4294967296\t2\tAB\t" + sha + "\nb\t2147483647\t2\tAB\t" + sha + "\n");
    EXPECT_EQ(patcher.bytesTotal, 6442450943);
}

} // namespace
} // namespace orvendal
