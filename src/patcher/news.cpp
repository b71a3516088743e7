#include "patcher/patcher.h"

#include "patcher/news_text.h"
#include "patcher/signed_pair.h"
#include "platform/log.h"
#include "platform/text_encoding.h"

#include "settings/build_settings.h"
#include "settings/paths.h"

namespace orvendal {

std::wstring newsDocumentText(std::string_view document)
{
    if (!document.starts_with(utf8ByteOrderMark))
        return toWide(document);
    document.remove_prefix(utf8ByteOrderMark.size());
    // Cut at the first NUL before decoding; without one, find returns npos and substr keeps the
    // whole rest.
    document = document.substr(0, document.find('\0'));
    return platform::fromUtf8(document);
}

std::wstring Patcher::fetchNews(const std::string& patchUrl, const BoxTurn& boxes)
{
    for (const std::string& language : environment_.newsLanguages) {
        // Most servers publish no news in most languages: the document is
        // asked for alone and quietly, and only one that is there is signed.
        const std::string name = "news in " + language;
        const SignedSource source{name, patchUrl + "/news." + language + ".txt",
                                  patchUrl + "/news." + language + ".sig", digestSignaturesFor(patchUrl)};
        std::string news;
        std::string signature;
        // Not there is what most languages are, on every start: nothing to log.
        if (!getRemoteTextFile(source.documentUrl, &news, TransferRequest{}, environment_.transfer))
            continue;
        // Whatever fails of a language's news gives way to the next, without
        // a box: news.txt, last, shows the boxes news shows.
        if (getRemoteTextFile(source.signatureUrl, &signature, TransferRequest{}, environment_.transfer) &&
            verifySignedPair(source, news, signature, environment_.deployment, environment_.transfer, {}, noBox))
            return newsDocumentText(news);
        platform::logLine("The " + name + " is not taken: the next is asked for");
    }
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
