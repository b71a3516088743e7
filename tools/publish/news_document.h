#pragma once
// The news document `TREE/patch/news.txt` with its signature `news.sig`.

#include "failure.h"
#include "signing.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvendal::publish {

// Lines the launcher's news panels read: lines before the first NUL byte
// that are neither empty nor a single carriage return. Every four make one
// entry; at most three entries are shown.
std::size_t usableNewsLines(std::string_view text);

// Copies `newsFile` byte for byte to news.txt and signs it. Returns the
// number of usable lines. InputProblem when the file cannot be read;
// OutputProblem when the tree cannot be written.
Result<std::size_t> publishNews(const std::filesystem::path& newsFile, const std::filesystem::path& tree,
                                const SigningKey& key);

} // namespace orvendal::publish
