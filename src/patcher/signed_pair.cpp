#include "patcher/signed_pair.h"

#include "platform/log.h"
#include "settings/build_settings.h"
#include "transfer/sha256_stream.h"
#include "transfer/signature.h"

namespace orvendal {

namespace {

constexpr std::size_t digestLength = 64;

bool isDigestText(std::string_view text)
{
    if (text.size() != digestLength)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Why the pair is not taken; empty when it is.
std::string refusal(const std::string& document, const std::string& signature, const Deployment& deployment,
                    const DocumentCheck& acceptable)
{
    if (!verifySignature(document, signature, deployment))
        return "its signature does not verify with this launcher's keys";
    return acceptable ? acceptable(document) : std::string();
}

std::string described(const SignedSource& source)
{
    return "The " + std::string(source.name) + " " + source.documentUrl;
}

// True when the signature kept under the digest of `document` verifies it
// and `acceptable` takes it. Quiet: a host without the folder answers 404,
// which is no failure of the document's.
bool takenByDigestSignature(const SignedSource& source, const std::string& document, const Deployment& deployment,
                            const TransferOptions& transfer, const DocumentCheck& acceptable)
{
    if (source.digestSignatures.empty())
        return false;
    Sha256Stream sha256;
    if (!sha256.update(document.data(), document.size()))
        return false;
    const std::string url =
        source.digestSignatures + "/" + sha256.finishHex() + std::string(digestSignatureExtension);
    std::string signature;
    const TransferResult fetched = getRemoteTextFile(url, &signature, TransferRequest{}, transfer);
    if (!fetched) {
        platform::logLine(described(source) + ": no signature under its digest (" + url + ")");
        return false;
    }
    const std::string why = refusal(document, signature, deployment, acceptable);
    if (!why.empty()) {
        platform::logLine(described(source) + " is not taken by the signature under its digest " + url + " (" +
                          why + ")");
        return false;
    }
    platform::logLine(described(source) + " is taken by the signature under its digest " + url);
    return true;
}

} // namespace

bool fetchSignedPair(const SignedSource& source, std::string& document, std::string& signature,
                     const TransferOptions& transfer, const BoxTurn& boxes)
{
    const std::vector<TransferResult> fetched =
        getRemoteTextFiles({{source.documentUrl, &document}, {source.signatureUrl, &signature}}, transfer);
    showFetchFailures(fetched, FetchedBoxes::UpToFirstFailure, boxes);
    return fetched[0] && fetched[1];
}

bool verifySignedPair(const SignedSource& source, std::string& document, const std::string& signature,
                      const Deployment& deployment, const TransferOptions& transfer, const DocumentCheck& acceptable,
                      const BoxTurn& refetchBoxes)
{
    const std::string first = refusal(document, signature, deployment, acceptable);
    if (first.empty())
        return true;
    // A cache may hold the halves of the pair from two publishes; the
    // signature under the document's digest belongs to this document
    // whatever the cache did, and costs no request past it.
    if (!verifySignature(document, signature, deployment) &&
        takenByDigestSignature(source, document, deployment, transfer, acceptable))
        return true;
    // A cache on the way may hold the document and its signature from
    // different moments (a new document, the old signature), or an old pair
    // whole: the pair is asked for once more past every cache before the
    // document counts as refused.
    platform::logLine(described(source) + " is not taken (" + first +
                      "): asking for it and its signature once more past caches");
    TransferRequest fresh;
    fresh.noCache = true;
    std::string freshDocument;
    std::string freshSignature;
    const std::vector<TransferResult> fetched = getRemoteTextFiles(
        {{source.documentUrl, &freshDocument, fresh}, {source.signatureUrl, &freshSignature, fresh}}, transfer);
    showFetchFailures(fetched, FetchedBoxes::UpToFirstFailure, refetchBoxes);
    for (std::size_t i = 0; i < fetched.size(); ++i) {
        if (!fetched[i]) {
            const std::string& url = i == 0 ? source.documentUrl : source.signatureUrl;
            platform::logLine(described(source) + " is refused: " + url + " could not be fetched past caches" +
                              (refetchBoxes.quiet ? " (" + fetched[i].failure + ")" : std::string()));
            return false;
        }
    }
    const std::string second = refusal(freshDocument, freshSignature, deployment, acceptable);
    if (!second.empty() && freshDocument != document && !verifySignature(freshDocument, freshSignature, deployment) &&
        takenByDigestSignature(source, freshDocument, deployment, transfer, acceptable)) {
        document = std::move(freshDocument);
        return true;
    }
    if (!second.empty()) {
        platform::logLine(described(source) + " is refused, as fetched past caches too: " + second);
        return false;
    }
    platform::logLine(described(source) + " is taken as fetched past caches");
    document = std::move(freshDocument);
    return true;
}

std::string digestSignaturesFor(const std::string& patchUrl)
{
    return patchUrl + std::string(digestSignaturesFolder);
}

DocumentCheck boundToDigest(const std::optional<std::string>& digest)
{
    if (!digest)
        return {};
    return [digest = *digest](const std::string& document) -> std::string {
        if (!isDigestText(digest))
            return "the version document binds it to \"" + digest + "\", which is no SHA-256";
        Sha256Stream sha256;
        const std::string actual = sha256.update(document.data(), document.size()) ? sha256.finishHex() : std::string();
        if (actual.empty())
            return "its SHA-256 could not be computed";
        if (actual != digest)
            return "its SHA-256 is " + actual + ", the version document binds it to " + digest;
        return {};
    };
}

} // namespace orvendal
