#pragma once
// Refreshing the published version document: launchers refuse a
// latest.txt whose `expires` has passed, so a mirror that replays an old one
// is found out; a daily job signs the published one again with a later
// expiry and nothing else changed.

#include "failure.h"
#include "signing.h"
#include "signing_options.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

// `document` with its top-level `expires` line (before any section) replaced
// by "expires=<expires>", or with that line added before the first section
// (at the end when there is none); every other byte stays as it was, the
// replaced line keeps its line end. Launchers would read the same values
// but `expires`. InputProblem when the INI reader does not read `document`.
Result<std::string> withExpiry(std::string_view document, std::string_view expires);

// Signs the latest.txt in `channelDirectory` (channel_tree.h) again as withExpiry makes it and writes both
// halves, each replaced in one step. Returns the document as written.
// InputProblem naming the file when latest.txt or latest.sig is missing or
// unreadable, when no key of `trusted` verifies the pair, or when it is not
// well-formed; OutputProblem when the tree cannot be written.
Result<std::string> refreshVersionDocument(const std::filesystem::path& channelDirectory, std::string_view expires,
                                           const SigningKey& key, const std::vector<TrustedKey>& trusted);

} // namespace orvendal::publish
