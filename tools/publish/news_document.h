#pragma once
// The news document `TREE/patch/news.txt` with its signature `news.sig`.
//
// The launcher reads the document in the deployment's code page; every four
// non-blank lines make one entry (large text, upper text, lower text, link)
// and it shows the first three entries. So the publisher reads the input as
// UTF-8 (converting it) or as text already in the code page, refuses what
// the code page cannot write and links a launcher will not open, and tells
// what will not appear.

#include "failure.h"
#include "signing.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::publish {

// Lines the launcher's news panels read: lines that are neither empty nor a
// single carriage return. Every four make one entry; at most three entries
// are shown.
std::size_t usableNewsLines(std::wstring_view text);

// The input as wide text: UTF-8 when it is (a byte order mark dropped),
// otherwise text in `codePage`. InputProblem naming `source` and the line
// when it is neither, or holds a NUL byte (the launcher would stop there).
Result<std::wstring> decodeNewsInput(std::string_view bytes, const char* codePage, const std::string& source);

// Refuses an entry shown by the launcher whose link line (a carriage return
// at its end aside) is not an https:// address without blanks, control
// characters or quotes. InputProblem naming `source`, the entry and the line.
Status checkNewsLinks(std::wstring_view text, const std::string& source);

// What works but will not appear as the writer may think: no whole entry,
// entries beyond the three shown, lines left over after the last entry.
std::vector<std::string> newsWarnings(std::wstring_view text, const std::string& source);

// The text in `codePage`. InputProblem naming `source`, the line and the
// characters that the code page cannot write.
Result<std::string> encodeNews(std::wstring_view text, const char* codePage, const std::string& source);

// The text in UTF-8 after the UTF-8 byte order mark, which tells launchers
// to read it as UTF-8 instead of in their code page: news in any language.
std::string encodeUtf8News(std::wstring_view text);

// Writes `document` (the bytes the launcher reads) to news.txt in
// `channelDirectory` (channel_tree.h, created when missing) and signs it,
// or with a `language` to news.LANGUAGE.txt and news.LANGUAGE.sig.
// OutputProblem when the tree cannot be written.
Status publishNews(std::string_view document, const std::filesystem::path& channelDirectory, const SigningKey& key,
                   const std::string& language = {});

// Whether `language` may name a news document: a language as the
// launcher's translations are named ("de", "pt_BR"), nothing that could
// name another file or need escaping in a URL.
bool isNewsLanguage(const std::string& language);

} // namespace orvendal::publish
