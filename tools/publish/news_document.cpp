/*
 * Turns a writer's news text into the bytes the launcher reads, checks it, and writes it signed
 * into the patch directory. Input bytes are decoded to wide text, and the link check, the warnings
 * and both encoders work on that text. The link check and the warnings share one line splitter and
 * the same two layout constants, so they agree on which lines form an entry and what number a
 * message gives. Problems come back as a Failure that names the source, mostly with its line;
 * warnings are plain strings and stop nothing. The functions keep no state between calls, so
 * running the checks before publishing is up to the caller.
 */
#include "news_document.h"

#include "patcher/news_text.h"
#include "platform/text_encoding.h"
#include "settings/build_settings.h"
#include "file_io.h"
#include "signed_document.h"

#include <algorithm>
#include <cwctype>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

// Layout the launcher expects. The warning texts below spell out "4" and "four", so a change here
// must be made there too.
constexpr std::size_t linesPerEntry = 4;
constexpr std::size_t entriesShown = 3;

// The view points into the text given to usableLines, so that text must outlive the entry.
struct NewsLine {
    std::size_t number; // 1-based, counting every line of the text
    std::wstring_view text;
};

// The lines the launcher uses, with their numbers in the text.
std::vector<NewsLine> usableLines(std::wstring_view text)
{
    std::vector<NewsLine> lines;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find(L'\n');
        const std::wstring_view line = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        // A line of spaces counts as usable and shifts the entries after it. A kept line still has
        // its trailing carriage return.
        if (!line.empty() && line != L"\r")
            lines.push_back({number, line});
    }
    return lines;
}

std::string lineOf(const std::string& source, std::size_t number)
{
    return source + ", line " + std::to_string(number);
}

// The scheme matches in any letter case. The size test demands at least one character after it and
// also keeps std::equal from reading past the end of a short link.
bool isHttpsLink(std::wstring_view link)
{
    constexpr std::wstring_view scheme = L"https://";
    if (link.size() <= scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), link.begin(),
                    [](wchar_t s, wchar_t c) { return s == static_cast<wchar_t>(std::towlower(c)); }))
        return false;
    return std::none_of(link.begin(), link.end(), [](wchar_t c) { return c <= L' ' || c == 0x7F || c == L'"'; });
}

} // namespace

std::size_t usableNewsLines(std::wstring_view text)
{
    return usableLines(text).size();
}

Result<std::wstring> decodeNewsInput(std::string_view bytes, const char* codePage, const std::string& source)
{
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        return Failure{ExitCode::InputProblem,
                       lineOf(source, static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) + 1) +
                           ": holds a NUL byte, where the launcher would stop reading"};
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Must come before the round trips, which compare against the bytes without the mark.
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    // Text that survives the round trip is UTF-8 (plain ASCII included);
    // anything else must be the code page's own.
    std::wstring text = platform::fromUtf8(bytes);
    // UTF-8 is tried first because a single-byte code page may also accept UTF-8 bytes, but as
    // other letters: C3 A9 is one letter in UTF-8 and two in Windows-1252.
    if (platform::toUtf8(text) == bytes)
        return text;
    text = platform::decodeCodePage(bytes, codePage);
    const std::optional<std::string> again = platform::encodeCodePage(text, codePage);
    if (again && *again == bytes)
        return text;
    // The whole text has failed by now; repeating the code page round trip line by line only finds
    // the number to report.
    std::size_t number = 1;
    for (std::string_view rest = bytes; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        const std::optional<std::string> lineAgain = platform::encodeCodePage(platform::decodeCodePage(line, codePage), codePage);
        if (!lineAgain || *lineAgain != line)
            break;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return Failure{ExitCode::InputProblem, lineOf(source, number) + ": neither UTF-8 nor " + codePage + " text"};
}

Status checkNewsLinks(std::wstring_view text, const std::string& source)
{
    const std::vector<NewsLine> lines = usableLines(text);
    // Only whole entries that will be shown are checked: 9 usable lines give 2 entries, 16 give 4,
    // cut to 3.
    const std::size_t shown = std::min(lines.size() / linesPerEntry, entriesShown);
    for (std::size_t entry = 0; entry < shown; ++entry) {
        // The link is the last line of its entry: for entry 1, the second, the index is 1 * 4 + 4
        // - 1 = 7.
        const NewsLine& link = lines[entry * linesPerEntry + linesPerEntry - 1];
        std::wstring_view address = link.text;
        if (!address.empty() && address.back() == L'\r')
            address.remove_suffix(1);
        if (!isHttpsLink(address))
            return Failure{ExitCode::InputProblem,
                           lineOf(source, link.number) + ": the link of entry " + std::to_string(entry + 1) + ", '" +
                               platform::toUtf8(address) +
                               "', is not an https:// address (without blanks or quotes); the launcher would not "
                               "open it"};
    }
    return std::nullopt;
}

std::vector<std::string> newsWarnings(std::wstring_view text, const std::string& source)
{
    std::vector<std::string> warnings;
    const std::vector<NewsLine> lines = usableLines(text);
    const std::size_t entries = lines.size() / linesPerEntry;
    const std::size_t leftOver = lines.size() % linesPerEntry;
    // Returning here keeps one to three lines from also being reported as left over.
    if (entries == 0) {
        warnings.push_back(source + " has fewer than 4 non-blank lines; the launcher shows no news entry");
        return warnings;
    }
    // More than three entries means at least 16 usable lines, so index 12, the first line not
    // shown, exists.
    if (entries > entriesShown)
        warnings.push_back(source + " has " + std::to_string(entries) + " entries; the launcher shows the first " +
                           std::to_string(entriesShown) + ": nothing from line " +
                           std::to_string(lines[entriesShown * linesPerEntry].number) + " on will appear");
    // A remainder guarantees that the index exists: 9 lines make 2 entries with 1 left over, at
    // index 8.
    if (leftOver != 0 && entries < entriesShown)
        warnings.push_back(lineOf(source, lines[entries * linesPerEntry].number) + ": the last " +
                           std::to_string(leftOver) + " non-blank line(s) make no whole entry (four lines: large "
                                                      "text, upper text, lower text, link) and will not appear");
    return warnings;
}

Result<std::string> encodeNews(std::wstring_view text, const char* codePage, const std::string& source)
{
    if (std::optional<std::string> bytes = platform::encodeCodePage(text, codePage))
        return std::move(*bytes);
    // Reached only when the text as a whole cannot be encoded; the loop looks for the first line
    // that fails alone.
    std::size_t number = 1;
    for (std::wstring_view rest = text;; ++number) {
        const std::size_t end = rest.find(L'\n');
        const std::wstring_view line = rest.substr(0, end);
        if (!platform::encodeCodePage(line, codePage)) {
            std::wstring unwritable;
            // Tests each character by itself and lists it once, however often the line repeats it.
            for (wchar_t c : line)
                if (!platform::encodeCodePage(std::wstring_view(&c, 1), codePage) && unwritable.find(c) == std::wstring::npos)
                    unwritable.push_back(c);
            return Failure{ExitCode::InputProblem, lineOf(source, number) + ": " + codePage + " cannot write '" +
                                                       platform::toUtf8(unwritable) +
                                                       "', and the launcher reads the news in that code page"};
        }
        if (end == std::wstring_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    // Covers text whose lines each encode alone although the whole does not.
    return Failure{ExitCode::InputProblem, source + ": " + codePage + " cannot write it"};
}

std::string encodeUtf8News(std::wstring_view text)
{
    return std::string(utf8ByteOrderMark) + platform::toUtf8(text);
}

// The language goes into both file names unchanged, so it should have passed isNewsLanguage first.
// An empty one selects the default pair.
Status publishNews(std::string_view document, const fs::path& patchDirectory, const SigningKey& key,
                   const std::string& language)
{
    std::error_code ec;
    fs::create_directories(patchDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, patchDirectory.string() + ": cannot create: " + ec.message()};
    const std::string documentName =
        language.empty() ? std::string(newsFileName.substr(1)) : "news." + language + ".txt";
    const std::string signatureName =
        language.empty() ? std::string(newsSignatureName.substr(1)) : "news." + language + ".sig";
    return writeSignedDocument(patchDirectory / documentName, patchDirectory / signatureName, document, key,
                               digestSignaturesOf(patchDirectory));
}

bool isNewsLanguage(const std::string& language)
{
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Without an underscore, find returns npos and split becomes the full length. "de" gives split
    // 2 and size 2; "pt_BR" gives split 2 and size 5, which is split + 3.
    const std::size_t split = std::min(language.find('_'), language.size());
    if (split < 2 || split > 3 || !std::all_of(language.begin(), language.begin() + split, lower))
        return false;
    return split == language.size() ||
           (language.size() == split + 3 && upper(language[split + 1]) && upper(language[split + 2]));
}

} // namespace orvendal::publish
