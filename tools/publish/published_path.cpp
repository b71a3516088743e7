#include "published_path.h"

#include "platform/text_encoding.h"

#include <cstdio>

namespace orvendal::publish {
namespace {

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
    std::optional<std::string> roundTrip =
        platform::encodeCodePage(platform::decodeCodePage(published, codePage), codePage);
    if (!roundTrip || *roundTrip != published)
        return std::string("bytes not defined in ") + codePage;
    return std::nullopt;
}

Result<std::string> publishedPathFor(std::string_view utf8Relative, const char* codePage)
{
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
