#pragma once
#include <cstdint>
#include <string>

namespace orvendal {

// One file of the published list, worked on in list order by a run.
struct PatchFileEntry {
    std::string path;            // relative path as published (narrow)
    std::int64_t size = 0;           // size of the installed file
    std::int64_t compressedSize = 0; // size of the gzip copy on the server
    std::string crc32;           // hex, upper-cased by the parser
    std::string sha256;          // hex of the gzip copy, at most 64 characters
    std::int64_t installedSize = 0;  // the local file's size as the check found it; 0 when there is none
    bool needsUpdate = false;
    bool failed = false;
    std::wstring errorText;
};

} // namespace orvendal
