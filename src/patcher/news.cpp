#include "patcher/patcher.h"

#include "patcher/news_text.h"
#include "patcher/signed_pair.h"
#include "platform/text_encoding.h"

#include "settings/build_settings.h"
#include "settings/paths.h"

namespace orvendal {

std::wstring newsDocumentText(std::string_view document)
{
    if (!document.starts_with(utf8ByteOrderMark))
        return toWide(document);
    document.remove_prefix(utf8ByteOrderMark.size());
    document = document.substr(0, document.find('\0'));
    return platform::fromUtf8(document);
}

std::wstring Patcher::fetchNews(const std::string& patchUrl, const BoxTurn& boxes)
{
    const SignedSource source{"news", patchUrl + std::string(newsFileName), patchUrl + std::string(newsSignatureName),
                              digestSignaturesFor(patchUrl)};
    std::string news;
    std::string signature;
    if (!fetchSignedPair(source, news, signature, environment_.transfer, boxes))
        return {};
    // The signature covers every byte, the mark included.
    if (!verifySignedPair(source, news, signature, environment_.deployment, environment_.transfer, {}, boxes))
        return {};
    return newsDocumentText(news);
}

} // namespace orvendal
