#include "news_document.h"

#include "settings/build_settings.h"
#include "file_io.h"
#include "signed_document.h"

namespace orvendal::publish {
namespace fs = std::filesystem;

std::size_t usableNewsLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::size_t usable = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line != "\r")
            ++usable;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return usable;
}

Result<std::size_t> publishNews(const fs::path& newsFile, const fs::path& tree, const SigningKey& key)
{
    Result<std::string> text = readWholeFile(newsFile, maxDocumentBytes);
    if (!text)
        return text.failure();
    fs::path patchDirectory = tree / std::string(patchPath.substr(1));
    std::error_code ec;
    fs::create_directories(patchDirectory, ec);
    if (ec)
        return Failure{ExitCode::OutputProblem, patchDirectory.string() + ": cannot create: " + ec.message()};
    if (Status problem = writeSignedDocument(patchDirectory / std::string(newsFileName.substr(1)),
                                             patchDirectory / std::string(newsSignatureName.substr(1)), *text, key))
        return *problem;
    return usableNewsLines(*text);
}

} // namespace orvendal::publish
