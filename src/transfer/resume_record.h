#pragma once
// The record beside a download's copy that may be continued later: the key
// the copy belongs to (the published SHA-256 of its body) and the validator
// of the response it came from (ETag or Last-Modified), one per line, in
// "<copy>.orvendal-resume" (resumeRecordName). For the transfer layer only.

#include <optional>
#include <string>
#include <string_view>

namespace orvendal {

struct ResumeRecord {
    std::string key;
    std::string validator;
};

// The record beside the copy at `copyPath`; nullopt when there is none or it
// is not whole (both lines present and not empty).
std::optional<ResumeRecord> readResumeRecord(std::wstring_view copyPath);

// Writes the record beside the copy at `copyPath`. Without it the copy is
// simply not continued next time, so a failure is not reported.
void writeResumeRecord(std::wstring_view copyPath, const ResumeRecord& record);

// Removes the record beside the copy at `copyPath`, if any.
void forgetResumeRecord(std::wstring_view copyPath);

} // namespace orvendal
