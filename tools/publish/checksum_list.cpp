/*
 * Writes the file list and reads its lines back under strict rules. formatChecksumList joins the
 * fields without checking them, while parseChecksumLine checks count, path, sizes and digests in
 * that order and reports the first problem. The caller splits the text into lines and adds the
 * file name and line to the message, which holds the reason alone.
 */
#include "checksum_list.h"

#include "published_path.h"

#include "config/plain_fields.h"

#include <algorithm>

namespace orvendal::publish {
namespace {

// A size of the list: plain decimal, at most 2^63 - 1.
bool parseSize(std::string_view text, std::int64_t& value)
{
    const std::optional<std::int64_t> parsed = parsePlainDecimal(text);
    // value is written only on success, so a failed parse leaves the field as it was.
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

bool isHex(std::string_view text, std::size_t length, bool upper)
{
    // The letter case is fixed, so a digest has a single accepted spelling and can be compared as
    // plain text.
    return text.size() == length && std::all_of(text.begin(), text.end(), [upper](char c) {
               return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
           });
}

} // namespace

std::string formatChecksumList(const std::vector<ChecksumLine>& lines)
{
    std::string text;
    for (const ChecksumLine& line : lines) {
        text += line.path;
        text += '\t';
        text += std::to_string(line.size);
        text += '\t';
        text += std::to_string(line.gzipSize);
        text += '\t';
        text += line.crc32;
        text += '\t';
        text += line.sha256;
        text += '\n';
    }
    return text;
}

Result<ChecksumLine> parseChecksumLine(std::string_view line, const char* codePage)
{
    std::vector<std::string_view> fields = splitTabsKeepingEmpty(line);
    // A tab inside a path would show up here as a sixth field. Two tabs in a row give an empty
    // field, which is refused even when the count is five.
    if (fields.size() != 5 || std::any_of(fields.begin(), fields.end(), [](auto f) { return f.empty(); }))
        return Failure{ExitCode::VerificationFailed, "not five tab-separated fields"};
    ChecksumLine entry;
    entry.path = fields[0];
    if (std::optional<std::string> reason = unsafePathReason(entry.path, codePage))
        return Failure{ExitCode::VerificationFailed, "unsafe path: " + *reason};
    if (!parseSize(fields[1], entry.size))
        return Failure{ExitCode::VerificationFailed, "size is not a decimal number below 2^63"};
    if (!parseSize(fields[2], entry.gzipSize))
        return Failure{ExitCode::VerificationFailed, "gzip size is not a decimal number below 2^63"};
    if (!isHex(fields[3], 8, true))
        return Failure{ExitCode::VerificationFailed, "CRC-32 is not 8 upper-case hex digits"};
    if (!isHex(fields[4], 64, false))
        return Failure{ExitCode::VerificationFailed, "SHA-256 is not 64 lower-case hex digits"};
    entry.crc32 = fields[3];
    entry.sha256 = fields[4];
    return entry;
}

} // namespace orvendal::publish
