#pragma once
// The record of the installed files ("\installed_files.txt"): for every file
// the last run that ended well installed or found current, the file list
// entry it was installed for (size, CRC-32) and the file system's facts of it
// as the run left it (platform/file_facts.h). The next update reads a file
// only when its published entry differs from the recorded one or the file
// system no longer gives the recorded facts; a repair reads every file
// whatever the record says. Files the player may edit are never recorded.
//
// Layout: lines ended by a line feed, fields by a tab.
//   orvendal installed files 1 KIND   KIND: platform::factsKind()
//   directory PATH                     the program directory, as the system names it
//   version V                          the game version the entries are from
//   chunk_list DIGEST                  the chunk list V's version document bound, "-" for none
//   written TIME                       the file system's clock as the record was written
//   file PATH SIZE CRC FACTS...        per file: the published path, the entry's size and
//                                      CRC-32, then the facts (size, modified, changed,
//                                      file id high and low, volume), all decimal
//   sha256 DIGEST                      of every byte before this line
// A record that is missing, damaged (the digest does not hold, a line is not
// one of these) or foreign (another first line, another program directory)
// vouches for nothing, and every file is read.

#include "patcher/patch_file_entry.h"
#include "platform/file_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvendal {

struct RecordedFile {
    std::int64_t size = 0;    // of the list entry it was installed for
    std::string crc32;        // of that entry, as the parser gives it (upper case)
    platform::FileFacts facts;
};

struct InstalledFiles {
    std::int32_t gameVersion = 0;   // 0: no usable record
    // The chunk list that version's document bound (patcher/signed_pair.h);
    // unset when it bound none.
    std::optional<std::string> chunkListDigest;
    std::int64_t writtenAt = 0;     // on the facts' clock (platform::FileFacts::changed)
    std::unordered_map<std::string, RecordedFile> files; // by published path, as published

    // The record of `path`, or nullptr.
    const RecordedFile* find(const std::string& path) const;

    // Whether a file whose facts are `now` is still the one `recorded`
    // describes: the same facts, and times older than the record's writing.
    // A file written within the clock's tick before the record (or after it,
    // its time set back) could show the recorded times and another content,
    // so such an entry is never vouched for.
    bool vouchesFor(const RecordedFile& recorded, const platform::FileFacts& now) const;
};

// The record in `programDirectory`. Empty (gameVersion 0, no files) when
// there is none or it is damaged or foreign; the log says which. Patcher thread.
InstalledFiles readInstalledFiles(const std::wstring& programDirectory);

// Writes the record anew for `gameVersion`, whose version document bound
// `chunkListDigest`: every entry whose `facts` the run took, but
// none of `playerFiles` and no path listed twice with two entries. Staged,
// put on the disk and renamed in place (platform/staged_file.h); elevated,
// never through a link that leads out of the program directory. A record
// that cannot be written leaves the old one, which still holds only what is
// true: a file changed since has other facts. Patcher thread.
void writeInstalledFiles(const std::wstring& programDirectory, std::int32_t gameVersion,
                         const std::optional<std::string>& chunkListDigest, const std::vector<PatchFileEntry>& entries,
                         const std::vector<std::wstring>& playerFiles);

} // namespace orvendal
