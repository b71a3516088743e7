#include "patcher/patcher.h"

#include "patcher/news_text.h"
#include "platform/text_encoding.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "transfer/signature.h"

namespace orvendal {

std::wstring newsDocumentText(std::string_view document)
{
    if (!document.starts_with(utf8ByteOrderMark))
        return toWide(document);
    document.remove_prefix(utf8ByteOrderMark.size());
    document = document.substr(0, document.find('\0'));
    return platform::fromUtf8(document);
}

std::wstring Patcher::fetchNews(const std::string& patchUrl)
{
    std::string news;
    std::string signature;
    if (!getRemoteTextFile(patchUrl + std::string(newsFileName), &news, environment_.transfer))
        return {};
    if (!getRemoteTextFile(patchUrl + std::string(newsSignatureName), &signature, environment_.transfer))
        return {};
    // The signature covers every byte, the mark included.
    if (!verifySignature(news, signature, environment_.deployment))
        return {};
    return newsDocumentText(news);
}

} // namespace orvendal
