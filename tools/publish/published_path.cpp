/*
 * Converts relative paths between UTF-8 and the code page and decides which of them may be
 * published. publishedPathFor encodes one name and passes the result to unsafePathReason, which
 * tests the bytes first and the decoded wide text after. windowsNameClashes compares a whole set
 * of paths in two passes over one map of names. No state is kept between calls.
 */
#include "published_path.h"

#include "platform/text_encoding.h"
#include "platform/windows_names.h"

#include <cstdio>
#include <unordered_map>

namespace orvendal::publish {
namespace {

// Takes an unsigned byte on purpose: as a signed char, a byte such as 0xC9 would be negative and
// so count as below 0x20.
bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

std::optional<std::string> unsafePathReason(std::string_view published, const char* codePage)
{
    if (published.empty())
        return "empty path";
    if (published.front() == '/')
        return "absolute path";
    for (char c : published) {
        if (isControl(static_cast<unsigned char>(c)))
            return "control character in the name";
        // The launcher joins paths with backslashes and maps them to '/', so
        // such a name would land somewhere else.
        if (c == '\\')
            return "backslash in the name";
    }
    // Walks the components between slashes. "data//x" gives "data" and then an empty one, and
    // "data/" ends with an empty one as well, so doubled and trailing slashes are both refused.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = published.find('/', start);
        std::string_view component = published.substr(start, end == std::string_view::npos ? end : end - start);
        if (component.empty())
            return "empty path component";
        if (component == "." || component == "..")
            return "'.' or '..' path component";
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Decoding and encoding again must give back the same bytes; otherwise the name the launcher
    // widens would no longer stand for the bytes the server holds.
    const std::wstring wide = platform::decodeCodePage(published, codePage);
    std::optional<std::string> roundTrip = platform::encodeCodePage(wide, codePage);
    if (!roundTrip || *roundTrip != published)
        return std::string("bytes not defined in ") + codePage;
    // A tree must install alike on every system the launcher runs on.
    if (const char* problem = platform::windowsPathProblem(wide))
        return std::string("Windows cannot hold this name: ") + problem;
    return std::nullopt;
}

std::vector<NameClash> windowsNameClashes(const std::vector<std::string>& published, const char* codePage)
{
    struct Seen {
        std::wstring spelling;
        bool isFile;
        std::size_t index;
    };
    // Every file and every directory on the way to one, by Windows' key.
    std::unordered_map<std::wstring, Seen> names;
    std::vector<std::wstring> wide;
    wide.reserve(published.size());
    for (const std::string& path : published)
        wide.push_back(platform::decodeCodePage(path, codePage));
    auto shown = [&](const std::wstring& name) { return "'" + platform::toUtf8(name) + "'"; };

    std::vector<NameClash> clashes;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::wstring& path = wide[i];
        std::optional<std::string> reason;
        // "a/b/c.txt" gives "a" and "a/b" as directories, then the whole path as the file.
        std::vector<std::pair<std::wstring, bool>> parts; // name, is the file itself
        for (std::size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1))
            parts.emplace_back(path.substr(0, slash), false);
        parts.emplace_back(path, true);
        for (const auto& [name, isFile] : parts) {
            // emplace keeps an entry that is already there, so `seen` is the first path to use the
            // name. It runs before the test of `reason`, so that the remaining names of a clashing
            // path are still registered for later paths. Two files in one equally spelled
            // directory match in both spelling and kind and give no reason.
            auto [seen, added] = names.emplace(platform::windowsFileKey(name), Seen{name, isFile, i});
            if (added || reason)
                continue;
            const std::string other = displayPath(published[seen->second.index], codePage);
            if (seen->second.spelling != name)
                reason = "Windows takes " + shown(name) + " for " + shown(seen->second.spelling) + " of " + other +
                         " (letter case and trailing dots and blanks do not count there)";
            else if (seen->second.isFile != isFile)
                reason = shown(name) + " is a file in one path and a directory in the other, " + other;
        }
        if (reason)
            clashes.push_back({i, *reason});
    }
    // A second pass, because the map must hold every name first: "p.gz" may come before or after
    // "P". The clash is reported for the path that holds the ".gz" name, not for path i.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        auto copy = names.find(platform::windowsFileKey(wide[i] + L".gz"));
        if (copy != names.end())
            clashes.push_back({copy->second.index, "named like the download copy of " + displayPath(published[i], codePage) +
                                                       " (the launcher downloads that file's copy under this name, then "
                                                       "deletes it)"});
    }
    return clashes;
}

Result<std::string> publishedPathFor(std::string_view utf8Relative, const char* codePage)
{
    // Validity is tested by the round trip: input that does not come back byte for byte was not
    // proper UTF-8.
    std::wstring wide = platform::fromUtf8(utf8Relative);
    if (platform::toUtf8(wide) != utf8Relative)
        return Failure{ExitCode::InputProblem, "the name is not valid UTF-8"};
    std::optional<std::string> published = platform::encodeCodePage(wide, codePage);
    if (!published)
        return Failure{ExitCode::InputProblem, std::string("the name cannot be written in ") + codePage};
    if (std::optional<std::string> reason = unsafePathReason(*published, codePage))
        return Failure{ExitCode::InputProblem, *reason};
    return *published;
}

std::string displayPath(std::string_view published, const char* codePage)
{
    std::string escaped;
    for (char c : published) {
        if (isControl(static_cast<unsigned char>(c))) {
            // Room for a backslash, an x, two hexadecimal digits and the closing NUL: byte 0x0A
            // becomes \x0A.
            char text[5];
            std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
            escaped += text;
        } else {
            escaped += c;
        }
    }
    return platform::toUtf8(platform::decodeCodePage(escaped, codePage));
}

} // namespace orvendal::publish
