#pragma once
// Detached RSA-2048 / SHA-256 / PKCS#1 v1.5 signatures: the raw bytes that
// `openssl dgst -sha256 -sign key.pem` writes. Reentrant; never throws;
// nothing is cached between calls.

#include <string_view>

namespace orvendal {

struct Deployment;

// True when `signature` verifies `document` under `pemKey`, an RSA public key
// in SubjectPublicKeyInfo PEM form. Any failure is false.
bool verifyWithKey(std::string_view document, std::string_view signature, std::string_view pemKey);

// True when the signature verifies under the deployment's first key or,
// failing that, its second.
bool verifySignature(std::string_view document, std::string_view signature, const Deployment& deployment);

} // namespace orvendal
