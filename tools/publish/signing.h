#pragma once
// RSA-2048 key pairs and detached signatures through OpenSSL 3's EVP
// interface. A signature is the raw 256-byte RSA PKCS#1 v1.5 signature over
// the SHA-256 digest of the document: the bytes that
// `openssl dgst -sha256 -sign key.pem -out doc.sig doc` writes, and what the
// launcher's verifyWithKey accepts. Thread-compatible: one key per thread.

#include "failure.h"
#include "file_io.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace orvendal::publish {

class SigningKey {
public:
    // Reads a PEM private key (PKCS#8 or traditional RSA form), decrypting it
    // with `passphrase` when it is encrypted. InputProblem naming the file
    // when it cannot be read, is encrypted and no passphrase was given (or
    // the wrong one), or is not an RSA-2048 key.
    static Result<SigningKey> load(const std::filesystem::path& file,
                                   const std::optional<std::string>& passphrase = std::nullopt);

    // The raw signature of `document`; SigningFailed on an OpenSSL error.
    Result<std::string> sign(std::string_view document) const;

    // The matching public key as SubjectPublicKeyInfo PEM (451 characters).
    std::string publicKeyPem() const;

private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    explicit SigningKey(evp_pkey_st* key) : key_(key) {}
    std::unique_ptr<evp_pkey_st, Free> key_;
};

// Generates a fresh RSA-2048 pair: the private key as PKCS#8 PEM with mode
// 0600 (encrypted with AES-256 under `passphrase` when one is given), the
// public key as SubjectPublicKeyInfo PEM with mode 0644. With
// Existing::Keep neither file is written when either exists. On failure
// neither file is left behind.
Status generateKeyPair(const std::filesystem::path& privateFile, const std::filesystem::path& publicFile,
                       Existing existing, const std::optional<std::string>& passphrase = std::nullopt);

// True when `pem` is a public key in SubjectPublicKeyInfo PEM form.
bool isPublicKeyPem(std::string_view pem);

} // namespace orvendal::publish
