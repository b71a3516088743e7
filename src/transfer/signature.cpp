/*
 * Tries the deployment's two public keys in turn; the second check runs only when the first key
 * does not verify.
 */
#include "transfer/signature.h"

#include "settings/deployment.h"

namespace orvendal {

bool verifySignature(std::string_view document, std::string_view signature, const Deployment& deployment)
{
    return verifyWithKey(document, signature, deployment.firstPublicKey)
        || verifyWithKey(document, signature, deployment.secondPublicKey);
}

} // namespace orvendal
