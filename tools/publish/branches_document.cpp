/*
 * Turns a list of branches into the text launchers read, and puts that text with its signature
 * into a channel's folder. branchesDocument goes through the input once, line by line, and stops
 * at the first line that breaks a rule, so its caller gets either a complete document or a
 * failure. publishBranches takes the finished text as it is and does not check it again, so
 * branchesDocument has to come first.
 */
#include "branches_document.h"

#include "platform/text_encoding.h"
#include "settings/build_settings.h"
#include "settings/channel.h"
#include "signed_document.h"

#include <algorithm>
#include <set>

namespace orvendal::publish {
namespace fs = std::filesystem;

Result<std::string> branchesDocument(std::wstring_view text, std::string_view channel, const char* codePage,
                                     const std::string& source)
{
    std::string document;
    std::set<std::string> names;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = std::min(text.find(L'\n'), text.size());
        std::wstring_view line = text.substr(0, end);
        // The last line may lack a line feed: end is then text.size(), and the min keeps
        // remove_prefix from going one past the end, which would be undefined behaviour.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with(L'\r'))
            line.remove_suffix(1);
        // all_of is true for an empty range, so an empty line is skipped as well. It has already
        // been counted in number, which keeps later messages on the input's own line numbers.
        if (std::all_of(line.begin(), line.end(), [](wchar_t c) { return c == L' ' || c == L'\t'; }))
            continue;
        const std::string where = source + ": line " + std::to_string(number);
        const std::size_t tab = line.find(L'\t');
        const std::wstring_view title = tab == std::wstring_view::npos ? std::wstring_view() : line.substr(tab + 1);
        // Only the first tab separates the fields. A second one stays in the title and is refused
        // there, because a tab is below L' '.
        if (tab == std::wstring_view::npos || title.empty() ||
            std::any_of(title.begin(), title.end(), [](wchar_t c) { return c < L' ' || c == 0x7F; }))
            return Failure{ExitCode::InputProblem,
                           where + ": not NAME, a tab and a title (without tabs or control characters)"};
        const std::string name = platform::toUtf8(line.substr(0, tab));
        if (!name.empty() && !isChannelName(name))
            return Failure{ExitCode::InputProblem,
                           where + ": '" + name + "' is no channel name (1 to " +
                               std::to_string(maxChannelNameLength) +
                               " letters a-z, digits and '-'; empty for the default layout)"};
        // The empty name goes into the set like the others, so the default layout can be listed
        // only once too.
        if (!names.insert(name).second)
            return Failure{ExitCode::InputProblem, where + ": " +
                                                       (name.empty() ? std::string("the default layout")
                                                                     : "channel " + name) +
                                                       " is listed before"};
        const std::optional<std::string> encoded = platform::encodeCodePage(line, codePage);
        if (!encoded)
            return Failure{ExitCode::InputProblem, where + ": " + codePage +
                                                       " cannot write the title, and the launcher reads it in that "
                                                       "code page"};
        document += *encoded + "\n";
    }
    // This has to wait for the end of the input, since the channel's line may stand anywhere. An
    // input of blank lines alone also fails here.
    if (!names.contains(std::string(channel)))
        return Failure{ExitCode::InputProblem,
                       source + ": does not list " +
                           (channel.empty() ? std::string("the default layout (a line with an empty NAME)")
                                            : "channel " + std::string(channel)) +
                           ", where it is published; the launcher marks that one as in use"};
    return document;
}

Status publishBranches(std::string_view document, const fs::path& channelDirectory, const SigningKey& key)
{
    std::error_code ec;
    fs::create_directories(channelDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, channelDirectory.string() + ": cannot create: " + ec.message()};
    return writeSignedDocument(channelDirectory / std::string(branchesFileName.substr(1)),
                               channelDirectory / std::string(branchesSignatureName.substr(1)), document, key,
                               digestSignaturesOf(channelDirectory));
}

} // namespace orvendal::publish
