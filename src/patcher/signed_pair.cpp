#include "patcher/patcher.h"

#include "transfer/signature.h"

namespace orvendal {

bool Patcher::verifySignedPair(const std::string& documentUrl, const std::string& signatureUrl,
                               std::string& document, const std::string& signature)
{
    if (verifySignature(document, signature, environment_.deployment))
        return true;
    // A cache on the way may hold the document and its signature from
    // different moments (a new document, the old signature): the pair is asked
    // for once more past every cache before the document counts as forged.
    TransferRequest fresh;
    fresh.noCache = true;
    std::string freshDocument;
    std::string freshSignature;
    if (!getRemoteTextFile(documentUrl, &freshDocument, fresh, environment_.transfer) ||
        !getRemoteTextFile(signatureUrl, &freshSignature, fresh, environment_.transfer) ||
        !verifySignature(freshDocument, freshSignature, environment_.deployment))
        return false;
    document = std::move(freshDocument);
    return true;
}

} // namespace orvendal
