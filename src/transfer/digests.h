#pragma once
// CRC-32 and SHA-256 of files, and gzip unpacking. Called on the patcher thread;
// all three are reentrant and keep no state between calls.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvendal {

// The finished standard CRC-32 (CRC-32/ISO-HDLC) of the data covered by
// `previous` followed by `data`. Start with 0; an empty input keeps the value.
std::uint32_t crc32Update(std::uint32_t previous, const void* data, std::size_t length);

// `crc` as exactly 8 upper-case hexadecimal digits.
std::string crc32Text(std::uint32_t crc);

// SHA-256 of a file as 64 lower-case hex digits; empty text when the file
// cannot be opened. A read error ends the digest at what was read.
std::string fileSha256Hex(std::wstring_view path);

// Unpacks the gzip file `gzipPath` into `plainPath` (created or truncated).
// False when the plain file cannot be created, the gzip file cannot be opened
// (an empty plain file is left), the stream is corrupt or truncated (the
// partly written file is left), or a write or the close of the plain file
// fails. A file without a gzip header is copied unchanged.
bool gunzipFile(std::wstring_view gzipPath, std::wstring_view plainPath);

enum class UnpackResult {
    Done,
    UnreadableInput, // the gzip file cannot be opened or read
    CorruptInput,    // the stream is corrupt or ends early
    WriteFailed,     // writing the plain file failed; errno says why (ENOSPC: the disk is full)
};

// Unpacks the gzip file `gzipPath` into `plain`, an open file it writes but
// does not close (the caller flushes and closes it; a full disk may show
// only then). Otherwise as gunzipFile.
UnpackResult gunzipInto(std::wstring_view gzipPath, std::FILE* plain);

} // namespace orvendal
