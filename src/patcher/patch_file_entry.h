#pragma once
#include "platform/file_facts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvendal {

namespace chunks {
struct PlacedChunk;
}

// One file of the published list, worked on in list order by a run.
struct PatchFileEntry {
    std::string path;            // relative path as published (narrow)
    std::int64_t size = 0;           // size of the installed file
    std::int64_t compressedSize = 0; // size of the gzip copy on the server
    std::string crc32;           // hex, upper-cased by the parser
    std::string sha256;          // hex of the gzip copy, at most 64 characters
    std::int64_t installedSize = 0;  // the local file's size as the check found it; 0 when there is none
    // The bytes of its gzip copy that an earlier run kept for this run to
    // continue (keptCopyLength); 0 when there are none.
    std::int64_t keptCopyBytes = 0;
    bool needsUpdate = false;
    bool failed = false;
    std::wstring errorText;
    // The local file as this run found it current or left it updated: what
    // the record of the installed files keeps (patcher/installed_files.h).
    // Unset for a file the run could not vouch for.
    std::optional<platform::FileFacts> facts;
    // The record vouches that the local file is the one its version
    // installed: a rebuild may take that version's chunk index for the
    // file's layout instead of cutting it.
    bool installedAsRecorded = false;
    // The chunks the check cut from the local file in its pass over it, when
    // it expected an update (chunks/chunk_layout.h).
    std::shared_ptr<const std::vector<chunks::PlacedChunk>> installedChunks;
};

} // namespace orvendal
