#pragma once
// The branches document `branches.txt` with its signature `branches.sig` in
// a channel's folder (patcher/branches.h): one line NAME<TAB>TITLE per
// branch a player of the channel may switch to, the channel itself
// included; an empty NAME is the default layout. Titles are written in the
// launcher's ANSI code page, like the news.

#include "failure.h"
#include "signing.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvendal::publish {

// The document launchers read from `text` (UTF-8 or code page input as
// decodeNewsInput reads it): its non-blank lines in `codePage`, each ended by
// a line feed. InputProblem naming `source` and the line for a line that is
// not NAME, one tab and a title without control characters, a NAME that is
// no channel name or listed before, a title `codePage` cannot write, and for
// a list that does not hold `channel` (the channel it is written into: the
// launcher marks it as the one in use).
Result<std::string> branchesDocument(std::wstring_view text, std::string_view channel, const char* codePage,
                                     const std::string& source);

// Writes `document` to branches.txt in `channelDirectory` (created when
// missing) and signs it. OutputProblem when the tree cannot be written.
Status publishBranches(std::string_view document, const std::filesystem::path& channelDirectory,
                       const SigningKey& key);

} // namespace orvendal::publish
