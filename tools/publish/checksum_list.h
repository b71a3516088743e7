#pragma once
// The file list `checksums.txt`: one line per file, five tab-separated
// fields (path, size, gzip size, CRC-32, SHA-256 of the gzip copy), each line
// ended by a line feed. Thread-safe.

#include "failure.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

struct ChecksumLine {
    std::string path;       // published bytes (code page, '/'-separated)
    std::int64_t size = 0;
    std::int64_t gzipSize = 0;
    std::string crc32;      // 8 upper-case hexadecimal digits
    std::string sha256;     // 64 lower-case hexadecimal digits
};

// The list text, lines in the order given.
std::string formatChecksumList(const std::vector<ChecksumLine>& lines);

// One line without its line feed, read strictly in the form this tool
// writes: exactly five non-empty fields, sizes as plain decimal numbers in
// signed 64-bit range, the CRC as 8 upper-case and the SHA-256 as 64
// lower-case hex digits, and a path the launcher may be given. The failure
// message is the reason alone.
Result<ChecksumLine> parseChecksumLine(std::string_view line, const char* codePage);

} // namespace orvendal::publish
