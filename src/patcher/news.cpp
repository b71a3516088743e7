#include "patcher/patcher.h"

#include "settings/build_settings.h"
#include "settings/paths.h"
#include "transfer/signature.h"

namespace orvendal {

std::wstring Patcher::fetchNews(const std::string& patchUrl)
{
    std::string news;
    std::string signature;
    if (!getRemoteTextFile(patchUrl + std::string(newsFileName), &news, environment_.transfer))
        return {};
    if (!getRemoteTextFile(patchUrl + std::string(newsSignatureName), &signature, environment_.transfer))
        return {};
    if (!verifySignature(news, signature, environment_.deployment))
        return {};
    return toWide(news);
}

} // namespace orvendal
