/*
 * Wraps an OpenSSL digest context whose ok_ flag carries a failure through the later calls, so a
 * caller need only test the final text for emptiness.
 */
#include "sha256.h"

#include <openssl/evp.h>

namespace orvendal::publish {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const
{
    EVP_MD_CTX_free(ctx);
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new())
{
    ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1;
}

void Sha256::update(const void* data, std::size_t size)
{
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
}

std::string Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1 || length != 32)
        return {};
    // The context is finalized now, so clearing the flag makes a further update do nothing and a
    // second finishHex return empty text.
    ok_ = false;
    static const char digits[] = "0123456789abcdef";
    std::string hex(64, '0');
    for (unsigned int i = 0; i < 32; ++i) {
        // High nibble first: byte 0xA3 becomes 'a', then '3'.
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes)
{
    Sha256 sha;
    sha.update(bytes.data(), bytes.size());
    return sha.finishHex();
}

} // namespace orvendal::publish
