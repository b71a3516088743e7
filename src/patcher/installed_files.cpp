/*
 * Keeps a digest-protected text record of the installed files' sizes, checksums and file-system
 * facts, so that a later run can tell which files still are as they were recorded.
 * readInstalledFiles loads the record and hands it to parse, which yields the whole record or
 * nothing, with the reason logged. vouchesFor then compares a file's present facts with the
 * recorded ones. writeInstalledFiles picks the entries worth recording, waits for the file
 * system's clock to pass their change times, and commits the text through a staged file. Writer
 * and parser share the order of lines and fields, so a change to one needs the same change in the
 * other.
 */
#include "patcher/installed_files.h"

#include "settings/build_settings.h"
#include "patcher/elevated_changes.h"
#include "patcher/player_files.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/staged_file.h"
#include "transfer/sha256_stream.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace orvendal {

namespace {

// Compared exactly, together with platform::factsKind(), against the first line: changing either
// makes parse refuse every record written before.
constexpr std::string_view firstLinePrefix = "orvendal installed files 1 ";
constexpr std::string_view digestField = "sha256\t";

std::wstring recordPath(const std::wstring& programDirectory)
{
    return programDirectory + std::wstring(installedFilesName);
}

// Gives an empty string when the digest cannot be computed; writeInstalledFiles then gives up
// before committing.
std::string sha256Hex(std::string_view bytes)
{
    Sha256Stream digest;
    if (!digest.update(bytes.data(), bytes.size()))
        return {};
    return digest.finishHex();
}

// Accepts only text that is a number from end to end and fits the type: "12a" leaves a rest, and
// "4294967296" overflows a 32-bit value, so both give false.
template <typename Number>
bool readNumber(std::string_view text, Number& value)
{
    if (text.empty() || text.front() == '+')
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Keeps empty fields, so that a count of fields is exact: "a\t\tb" gives three, an empty line
// gives one. The results are views into `line` and last only as long as its text.
std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// The record's content without its digest line, or why it is no record of
// this launcher's for `programDirectory`.
struct Parsed {
    // Left empty whenever `problem` is set, since refuse clears what was read so far.
    InstalledFiles files;
    std::string problem; // empty: a record
};

// Checks the digest before looking at any line, then the header, then the files. One bad line
// refuses the whole record, so a caller never gets part of one.
Parsed parse(std::string_view content, const std::wstring& programDirectory)
{
    Parsed parsed;
    auto refuse = [&](std::string why) {
        parsed.files = {};
        parsed.problem = std::move(why);
        return std::move(parsed);
    };
    // The last match counts, and its newline belongs to the body: the writer computes the digest
    // over text that already ends in a newline, hence `digestAt + 1` below.
    const std::size_t digestAt = content.rfind(std::string("\n") + std::string(digestField));
    if (digestAt == std::string_view::npos || content.back() != '\n')
        return refuse("it has no digest");
    const std::string_view body = content.substr(0, digestAt + 1);
    const std::string_view digest = content.substr(digestAt + 1 + digestField.size());
    // The comparison covers everything to the end of the content, so text appended after the
    // digest line is refused too.
    if (digest != sha256Hex(body) + "\n")
        return refuse("its digest does not hold");

    std::vector<std::string_view> lines;
    // The body ends in a newline, so find succeeds for every line and `end` is never npos.
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t end = body.find('\n', start);
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 5 || lines[0] != std::string(firstLinePrefix) + platform::factsKind())
        return refuse("it is no record of this launcher's");
    const std::vector<std::string_view> directory = fieldsOf(lines[1]);
    if (directory.size() != 2 || directory[0] != "directory")
        return refuse("line 2 is malformed");
    // Compared as text: a program directory that was moved, or is spelled differently, makes the
    // record count as another directory's.
    if (directory[1] != platform::nativePath(programDirectory))
        return refuse("it is the record of another program directory, " + std::string(directory[1]));
    InstalledFiles& files = parsed.files;
    const std::vector<std::string_view> version = fieldsOf(lines[2]);
    const std::vector<std::string_view> chunkList = fieldsOf(lines[3]);
    const std::vector<std::string_view> written = fieldsOf(lines[4]);
    if (version.size() != 2 || version[0] != "version" || !readNumber(version[1], files.gameVersion) ||
        files.gameVersion <= 0 || chunkList.size() != 2 || chunkList[0] != "chunk_list" || written.size() != 2 ||
        written[0] != "written" || !readNumber(written[1], files.writtenAt))
        return refuse("its header is malformed");
    // "-" stands for no bound list and leaves chunkListDigest as it was; any other text is taken
    // over as it is.
    if (chunkList[1] != "-")
        files.chunkListDigest = chunkList[1];
    for (std::size_t i = 5; i < lines.size(); ++i) {
        const std::vector<std::string_view> fields = fieldsOf(lines[i]);
        RecordedFile file;
        platform::FileFacts& facts = file.facts;
        if (fields.size() != 10 || fields[0] != "file" || fields[1].empty() || !readNumber(fields[2], file.size) ||
            fields[3].empty() || !readNumber(fields[4], facts.size) || !readNumber(fields[5], facts.modified) ||
            !readNumber(fields[6], facts.changed) || !readNumber(fields[7], facts.fileIdHigh) ||
            !readNumber(fields[8], facts.fileIdLow) || !readNumber(fields[9], facts.volume))
            return refuse("line " + std::to_string(i + 1) + " is malformed");
        file.crc32 = fields[3];
        if (!files.files.emplace(std::string(fields[1]), std::move(file)).second)
            return refuse("line " + std::to_string(i + 1) + " names a file again");
    }
    return parsed;
}

} // namespace

const RecordedFile* InstalledFiles::find(const std::string& path) const
{
    const auto found = files.find(path);
    return found == files.end() ? nullptr : &found->second;
}

// Both times must be strictly earlier than writtenAt. With writtenAt 1000, a file changed at 999
// can be vouched for; one changed at 1000 cannot, since it may have been written again within the
// same clock value after its facts were taken.
bool InstalledFiles::vouchesFor(const RecordedFile& recorded, const platform::FileFacts& now) const
{
    return recorded.facts == now && now.modified < writtenAt && now.changed < writtenAt;
}

InstalledFiles readInstalledFiles(const std::wstring& programDirectory)
{
    std::string content;
    std::FILE* file = platform::openFile(recordPath(programDirectory), "rb");
    // No record to open is no problem worth a log line; a read that fails midway is one, and is
    // logged below.
    if (!file)
        return {};
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        content.append(buffer, n);
    const bool readWhole = std::ferror(file) == 0;
    std::fclose(file);
    Parsed parsed = readWhole ? parse(content, programDirectory) : Parsed{{}, "it could not be read"};
    if (!parsed.problem.empty())
        platform::logLine("The record of the installed files vouches for none, " + parsed.problem +
                          ": every file is read");
    return std::move(parsed.files);
}

void writeInstalledFiles(const std::wstring& programDirectory, std::int32_t gameVersion,
                         const std::optional<std::string>& chunkListDigest, const std::vector<PatchFileEntry>& entries,
                         const std::vector<std::wstring>& playerFiles)
{
    // Optional so that the loop below can drop the staged file and make a new one.
    std::optional<platform::StagedFile> record(std::in_place, recordPath(programDirectory));
    if (!mayChange(programDirectory, record->target(), LinkAtEnd::Followed) ||
        !mayChange(programDirectory, record->path(), LinkAtEnd::Followed))
        return;

    // A path listed twice is one file; it is recorded when both entries agree.
    std::unordered_map<std::string_view, const PatchFileEntry*> byPath;
    // Each entry is compared with the first of its path. One mismatch keeps the path out of the
    // record altogether, since it is unclear which entry describes the file.
    std::unordered_set<std::string_view> disagreeing;
    for (const PatchFileEntry& entry : entries) {
        auto [known, added] = byPath.emplace(entry.path, &entry);
        if (!added && (known->second->size != entry.size || known->second->crc32 != entry.crc32))
            disagreeing.insert(entry.path);
    }
    std::vector<const PatchFileEntry*> recorded;
    std::unordered_set<std::string_view> taken;
    std::int64_t latest = 0;
    for (const PatchFileEntry& entry : entries) {
        // The insert into `taken` stands last, so an entry passed over for lack of facts does not
        // use up its path: a later duplicate that has facts is still recorded. A tab or line break
        // in a path would break the record's fields or lines.
        if (!entry.facts || entry.path.find_first_of("\t\n\r") != std::string::npos ||
            disagreeing.count(entry.path) != 0 || isPlayerFile(entry.path, playerFiles) || !taken.insert(entry.path).second)
            continue;
        recorded.push_back(&entry);
        latest = std::max(latest, entry.facts->changed);
    }

    // The file system's clock now, after every fact below was taken: a file
    // whose times are not older may have been written after its facts. The
    // files this run wrote last were renamed within the clock's tick (up to
    // 16 ms on Windows), so the record waits for the tick to pass rather
    // than have the next update read them again. A file of theirs that
    // another program writes within that tick goes unnoticed, as it would
    // had the record been written in a later tick anyway. A time stamp set
    // into the future is not waited for: such a file is read every time.
    const std::wstring target = record->target();
    // A copy, needed because record.reset() ends the object it came from.
    std::int64_t writtenAt = 0;
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (;;) {
        std::FILE* file = record->open("wb");
        const std::optional<platform::FileFacts> created = file ? platform::fileFacts(file) : std::nullopt;
        if (!created)
            return;
        writtenAt = created->changed;
        // Must be greater, not equal, to match the strict comparison in vouchesFor: with `latest`
        // 500, a staged file stamped 500 is made anew. After 100 ms the record is written anyway,
        // and files not older than writtenAt are then not vouched for.
        if (writtenAt > latest || std::chrono::steady_clock::now() > waitUntil)
            break;
        // A new file takes the clock's time; an emptied one may keep its own.
        record.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        record.emplace(target);
    }

    // A bound value that is no digest binds no list at all, and stays one.
    std::string boundList = "-";
    // A tab or line break would spoil the line, and "-" would read back as no list; "no digest"
    // reads back as a value that is set.
    if (chunkListDigest)
        boundList = chunkListDigest->find_first_of("\t\n\r") == std::string::npos && *chunkListDigest != "-"
                        ? *chunkListDigest
                        : "no digest";
    // The order of these five lines is the one parse reads by index.
    std::string content = std::string(firstLinePrefix) + platform::factsKind() + "\n";
    content += "directory\t" + platform::nativePath(programDirectory) + "\n";
    content += "version\t" + std::to_string(gameVersion) + "\n";
    content += "chunk_list\t" + boundList + "\n";
    content += "written\t" + std::to_string(writtenAt) + "\n";
    for (const PatchFileEntry* entry : recorded) {
        const platform::FileFacts& facts = *entry->facts;
        content += "file\t" + entry->path + "\t" + std::to_string(entry->size) + "\t" + entry->crc32 + "\t" +
                   std::to_string(facts.size) + "\t" + std::to_string(facts.modified) + "\t" +
                   std::to_string(facts.changed) + "\t" + std::to_string(facts.fileIdHigh) + "\t" +
                   std::to_string(facts.fileIdLow) + "\t" + std::to_string(facts.volume) + "\n";
    }
    // Taken before the digest line is added, over exactly the text parse cuts out as the body.
    const std::string digest = sha256Hex(content);
    if (digest.empty())
        return;
    content += std::string(digestField) + digest + "\n";
    if (std::fwrite(content.data(), 1, content.size(), record->file()) != content.size())
        return;
    // The earlier returns skip this commit, so a failed write does not replace the existing
    // record. The directory is flushed only once the new name is in place.
    if (record->commit())
        platform::flushDirectory(programDirectory);
}

} // namespace orvendal
