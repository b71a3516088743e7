/*
 * Keeps a small two-line text file beside a copy, under a name that reading, writing and removing
 * all derive in the same way. A file that cannot be opened, is cut short or lacks a line reads as
 * no record.
 */
#include "transfer/resume_record.h"

#include "platform/file_system.h"
#include "settings/paths.h"
#include "transfer/http_transfer.h"

#include <cstdio>
#include <memory>

namespace orvendal {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

std::wstring resumeRecordName(std::wstring_view path)
{
    return std::wstring(path) + std::wstring(resumeRecordSuffix);
}

std::optional<ResumeRecord> readResumeRecord(std::wstring_view copyPath)
{
    OpenFile file(platform::openFile(resumeRecordName(copyPath), "rb"));
    if (!file)
        return std::nullopt;
    char buffer[1024];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    std::string_view text(buffer, got);
    // A record longer than the buffer is cut at 1024 bytes and refused here unless the cut falls
    // just after a newline.
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos || text.empty() || text.back() != '\n')
        return std::nullopt;
    // For "key\nabc\n" first is 3 and the size 8, so 3 characters from position 4 give "abc".
    ResumeRecord record{std::string(text.substr(0, first)),
                        std::string(text.substr(first + 1, text.size() - first - 2))};
    if (record.key.empty() || record.validator.empty())
        return std::nullopt;
    return record;
}

void writeResumeRecord(std::wstring_view copyPath, const ResumeRecord& record)
{
    OpenFile file(platform::openFile(resumeRecordName(copyPath), "wb"));
    if (!file)
        return;
    const std::string text = record.key + "\n" + record.validator + "\n";
    std::fwrite(text.data(), 1, text.size(), file.get());
}

void forgetResumeRecord(std::wstring_view copyPath)
{
    platform::removeFile(resumeRecordName(copyPath));
}

} // namespace orvendal
