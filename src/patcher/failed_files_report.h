#pragma once
// The text of a failed-files report. Pure; any thread.

#include <string>
#include <vector>

#include "patcher/patch_file_entry.h"

namespace orvendal {

// Files named in a report; the rest are summed up in a last line.
inline constexpr int reportLineLimit = 3;

// The error of a file whose download arrived whole but is not the file the
// list vouches for.
inline constexpr const wchar_t* verificationFailed = L"verification failed";
// The report's last line when a file failed so: the fault lies with the server.
inline constexpr const wchar_t* damagedOnServerText = L"The update server sent a damaged file. Try again later.";

// `header`, then for each of the first three failed entries "\n<path> (Error:
// <errorText>)", a line feed for each of the three not filled, and, when more
// failed, "\n\n... and <count> more.". When a failed file did not verify
// (verificationFailed), "\n\n" and damagedOnServerText end it.
std::wstring failedFilesReportText(const std::vector<PatchFileEntry>& entries, const std::wstring& header);

// Every failed entry as "<path> (Error: <errorText>)", a line each ending in
// "\n": what the player copies when the report names only three.
std::wstring failedFilesList(const std::vector<PatchFileEntry>& entries);

} // namespace orvendal
