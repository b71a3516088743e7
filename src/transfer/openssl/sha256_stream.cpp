/*
 * Feeds pieces of data into one OpenSSL digest context and returns the result as hex. The first
 * error is remembered, so a caller may ignore what update returns and test only the final text.
 */
#include "transfer/sha256_stream.h"

#include "transfer/hex_text.h"

#include <openssl/evp.h>

namespace orvendal {

struct Sha256Stream::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Must stay declared after context: members initialise in declaration order, and this one
    // reads the pointer.
    bool failed = context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::update(const void* data, std::size_t size)
{
    if (!state_->failed && size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1)
        state_->failed = true;
    return !state_->failed;
}

std::string Sha256Stream::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (state_->failed || EVP_DigestFinal_ex(state_->context, digest, &length) != 1)
        return {};
    // A finalised context takes no more data; the flag makes a later update return false and a
    // second finishHex return an empty string.
    state_->failed = true; // once only
    return lowerHex(digest, length);
}

} // namespace orvendal
