/*
 * Writes chunk list entries as tab-separated lines, reads them back, and derives store paths from
 * digests. The parser judges each line by itself: a bad one becomes a numbered problem and reading
 * goes on, so one call can return both entries and problems. A caller that needs the complete list
 * has to look at the problems too. The writer checks nothing, so its caller must supply paths
 * without tabs or control characters.
 */
#include "chunks/chunk_list.h"

#include "chunks/chunk_index.h"
#include "config/plain_fields.h"

#include <algorithm>
#include <optional>
#include <set>

namespace orvendal::chunks {
namespace {

// The entry of one line without its line feed, or why it is not one.
std::string parseLine(std::string_view line, ChunkListEntry& entry)
{
    std::vector<std::string_view> fields = splitTabsKeepingEmpty(line);
    if (fields.size() != 5 || std::any_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); }))
        return "not five tab-separated fields";
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // below 0x20, so UTF-8 paths would be refused.
    if (std::any_of(fields[0].begin(), fields[0].end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "the path holds control characters";
    entry.path = fields[0];
    std::optional<std::int64_t> size = parsePlainDecimal(fields[1]);
    if (!size)
        return "size is not a plain decimal number below 2^63";
    entry.size = static_cast<std::uint64_t>(*size);
    std::optional<Digest> sha = parseDigestHex(fields[2]);
    std::optional<Digest> index = parseDigestHex(fields[3]);
    if (!sha)
        return "SHA-256 is not 64 lower-case hex digits";
    if (!index)
        return "index digest is not 64 lower-case hex digits";
    entry.sha256 = *sha;
    entry.index = *index;
    std::optional<std::int64_t> indexSize = parsePlainDecimal(fields[4]);
    // The bounds come to 32, an index without entries, and 41943072, which is 32 + 1048576 * 40.
    if (!indexSize || *indexSize < static_cast<std::int64_t>(indexHeaderSize) ||
        *indexSize > static_cast<std::int64_t>(maxIndexBytes))
        return "index size is not a number from " + std::to_string(indexHeaderSize) + " to " +
               std::to_string(maxIndexBytes);
    entry.indexSize = static_cast<std::uint64_t>(*indexSize);
    return {};
}

} // namespace

std::string indexStorePath(const Digest& index)
{
    return "chunks/index/" + digestHex(index) + ".index";
}

std::string chunkStorePath(const Digest& chunk)
{
    const std::string hex = digestHex(chunk);
    // The first two digits serve as directory and stay in the file name: a digest starting with
    // "ab" lies in chunks/ab/ab....chunk.
    return "chunks/" + hex.substr(0, 2) + "/" + hex + ".chunk";
}

std::string formatChunkList(const std::vector<ChunkListEntry>& entries)
{
    std::string text;
    for (const ChunkListEntry& entry : entries) {
        text += entry.path;
        text += '\t' + std::to_string(entry.size);
        text += '\t' + digestHex(entry.sha256);
        text += '\t' + digestHex(entry.index);
        text += '\t' + std::to_string(entry.indexSize);
        text += '\n';
    }
    return text;
}

ParsedChunkList parseChunkList(std::string_view text)
{
    ParsedChunkList list;
    std::set<std::string, std::less<>> seen;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        ++number;
        auto note = [&](const std::string& reason) { list.problems.push_back("line " + std::to_string(number) + ": " + reason); };
        // An unended last line is dropped even if its fields look whole, because a cut inside the
        // last number can leave a valid one, such as 123 from 1232.
        if (end == std::string_view::npos) {
            note("no line feed after the last line (cut short?)");
            break;
        }
        ChunkListEntry entry;
        std::string problem = parseLine(text.substr(start, end - start), entry);
        // Moved on before the verdict, so a refused line cannot hold up the loop.
        start = end + 1;
        if (!problem.empty())
            note(problem);
        else if (!seen.insert(entry.path).second)
            note("the path is listed twice");
        else
            list.entries.push_back(std::move(entry));
    }
    return list;
}

} // namespace orvendal::chunks
