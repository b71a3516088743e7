#include "transfer/bcrypt/sha256_hasher.h"

#include <algorithm>
#include <climits>

namespace orvendal::bcrypt {
namespace {

// Opened once for the process; BCrypt allows one provider to serve hash
// objects on every thread.
BCRYPT_ALG_HANDLE sha256Provider()
{
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            return BCRYPT_ALG_HANDLE{nullptr};
        return handle;
    }();
    return provider;
}

} // namespace

Sha256Hasher::Sha256Hasher()
{
    BCRYPT_ALG_HANDLE provider = sha256Provider();
    failed_ = !provider || !BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash_, nullptr, 0, nullptr, 0, 0));
}

Sha256Hasher::~Sha256Hasher()
{
    if (hash_)
        ::BCryptDestroyHash(hash_);
}

bool Sha256Hasher::update(const void* data, std::size_t length)
{
    // BCrypt takes at most a ULONG at a time.
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (!failed_ && length > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(length, ULONG_MAX));
        failed_ = !BCRYPT_SUCCESS(::BCryptHashData(hash_, const_cast<PUCHAR>(bytes), piece, 0));
        bytes += piece;
        length -= piece;
    }
    return !failed_;
}

std::optional<std::array<unsigned char, 32>> Sha256Hasher::finish()
{
    std::array<unsigned char, 32> digest{};
    if (failed_ || !BCRYPT_SUCCESS(::BCryptFinishHash(hash_, digest.data(), static_cast<ULONG>(digest.size()), 0)))
        return std::nullopt;
    failed_ = true; // a finished hash object takes no more data
    return digest;
}

} // namespace orvendal::bcrypt
