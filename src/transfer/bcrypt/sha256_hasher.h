#pragma once
// SHA-256 through BCrypt, fed in pieces. One object per digest and thread;
// the algorithm provider behind it is opened once and shared.

#include <array>
#include <cstddef>
#include <optional>
#include <windows.h>
#include <bcrypt.h>

namespace orvendal::bcrypt {

class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    // False when the system could not hash (the digest is then unusable).
    bool update(const void* data, std::size_t length);
    // The digest of everything fed; nullopt after any failure. Once only.
    std::optional<std::array<unsigned char, 32>> finish();

private:
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    bool failed_ = false;
};

} // namespace orvendal::bcrypt
