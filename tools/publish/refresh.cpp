#include "refresh.h"

#include "settings/build_settings.h"
#include "config/ini_reader.h"
#include "file_io.h"
#include "signed_document.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace orvendal::publish {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view blanks = " \t\r\n";

// The text of `line` without blanks at either end, as the INI reader trims it.
std::string_view trimmed(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// The top-level values of `document` as the launcher's INI reader reads
// them; the reader's error when it does not.
Result<std::map<std::string, std::string>> topLevelValues(std::string_view document)
{
    std::istringstream stream{std::string(document)};
    try {
        IniReader reader(stream);
        return reader.root().values;
    } catch (const std::runtime_error& error) {
        return Failure{ExitCode::InputProblem, std::string("malformed: ") + error.what()};
    }
}

// `document` with the expires line replaced or added, as withExpiry promises.
std::string replaceExpiry(std::string_view document, std::string_view expires)
{
    const std::string line = "expires=" + std::string(expires);
    // Lines as the INI reader sees them: ended by a line feed, a comment only
    // in the first column, a section header from the first '[' on.
    std::size_t start = 0;
    std::size_t firstSection = std::string_view::npos;
    while (start < document.size()) {
        std::size_t end = document.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? document.size() : end + 1;
        std::string_view text = document.substr(start, (end == std::string_view::npos ? document.size() : end) - start);
        const bool comment = !text.empty() && (text.front() == '#' || text.front() == ';');
        std::string_view content = trimmed(text);
        if (!comment && !content.empty()) {
            if (content.front() == '[') {
                firstSection = start;
                break;
            }
            const std::size_t equals = content.find('=');
            if (trimmed(content.substr(0, equals)) == "expires") {
                // Keep the line's own end: a CR before the line feed stays.
                const std::size_t contentEnd = text.find_last_not_of("\r");
                const std::string_view ending =
                    contentEnd == std::string_view::npos ? text : text.substr(contentEnd + 1);
                return std::string(document.substr(0, start)) + line + std::string(ending) +
                       std::string(document.substr(start + text.size()));
            }
        }
        start = next;
    }
    // A new line ends as the document's first line does.
    const std::size_t firstEnd = document.find('\n');
    const std::string lineEnd = firstEnd != std::string_view::npos && firstEnd > 0 && document[firstEnd - 1] == '\r'
                                    ? "\r\n"
                                    : "\n";
    if (firstSection != std::string_view::npos)
        return std::string(document.substr(0, firstSection)) + line + lineEnd +
               std::string(document.substr(firstSection));
    std::string result(document);
    if (!result.empty() && result.back() != '\n')
        result += lineEnd;
    return result + line + lineEnd;
}

} // namespace

Result<std::string> withExpiry(std::string_view document, std::string_view expires)
{
    Result<std::map<std::string, std::string>> before = topLevelValues(document);
    if (!before)
        return before.failure();
    std::string refreshed = replaceExpiry(document, expires);
    // What launchers read of it must differ in the expiry alone.
    Result<std::map<std::string, std::string>> after = topLevelValues(refreshed);
    (*before)["expires"] = std::string(expires);
    if (!after || *after != *before)
        return Failure{ExitCode::InputProblem, "the expiry cannot be set without changing other values"};
    return refreshed;
}

Result<std::string> refreshVersionDocument(const fs::path& patchDirectory, std::string_view expires,
                                           const SigningKey& key, const std::vector<TrustedKey>& trusted)
{
    const fs::path documentFile = patchDirectory / std::string(versionFileName.substr(1));
    const fs::path signatureFile = patchDirectory / std::string(versionSignatureName.substr(1));
    Result<std::string> document = readWholeFile(documentFile, maxDocumentBytes);
    if (!document)
        return document.failure();
    Result<std::string> signature = readWholeFile(signatureFile, 1u << 20);
    if (!signature)
        return signature.failure();
    // Whatever the tree holds is signed again: only a document the
    // deployment's key signed may be, or a tampered tree would be made good.
    if (!verifiesUnderAny(*document, *signature, trusted))
        return Failure{ExitCode::InputProblem,
                       documentFile.string() + ": no trusted key verifies it with " + signatureFile.string() +
                           "; refresh signs only the version document the deployment published (publish it with "
                           "'orvendal-publish version')"};
    Result<std::string> refreshed = withExpiry(*document, expires);
    if (!refreshed)
        return Failure{refreshed.failure().code, documentFile.string() + ": " + refreshed.failure().message};
    if (Status problem =
            writeSignedDocument(documentFile, signatureFile, *refreshed, key, digestSignaturesOf(documentFile.parent_path())))
        return *problem;
    return *refreshed;
}

} // namespace orvendal::publish
