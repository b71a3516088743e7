#include "transfer/signature.h"

#include <climits>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace orvendal {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool checkOnce(std::string_view document, std::string_view signature, std::string_view pemKey)
{
    if (signature.empty() || pemKey.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pemKey.data(), static_cast<int>(pemKey.size())));
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Only plain RSA keys: a key of another type must not widen what a signature may be.
    if (!key || EVP_PKEY_is_a(key.get(), "RSA") != 1)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context)
        return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0)
        return false;
    if (EVP_DigestVerifyUpdate(context.get(), document.data(), document.size()) <= 0)
        return false;
    return EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                 signature.size())
        == 1;
}

} // namespace

bool verifyWithKey(std::string_view document, std::string_view signature, std::string_view pemKey)
{
    bool valid = checkOnce(document, signature, pemKey);
    // A rejected signature leaves errors on this thread's queue; later TLS
    // calls on the same thread would otherwise report them as their own.
    if (!valid)
        ERR_clear_error();
    return valid;
}

} // namespace orvendal
