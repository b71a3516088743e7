/*
 * Wraps the BCrypt hasher in a hidden State and returns the digest as lower-case hex. The `failed`
 * flag links the calls: once an update fails or finishHex has run, further updates return false
 * and finishHex returns an empty string.
 */
#include "transfer/sha256_stream.h"

#include "transfer/bcrypt/sha256_hasher.h"
#include "transfer/hex_text.h"

namespace orvendal {

struct Sha256Stream::State {
    bcrypt::Sha256Hasher hasher;
    bool failed = false;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}
Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::update(const void* data, std::size_t size)
{
    if (!state_->failed && size > 0 && !state_->hasher.update(data, size))
        state_->failed = true;
    return !state_->failed;
}

std::string Sha256Stream::finishHex()
{
    if (state_->failed)
        return {};
    state_->failed = true; // once only
    auto digest = state_->hasher.finish();
    return digest ? lowerHex(digest->data(), digest->size()) : std::string();
}

} // namespace orvendal
