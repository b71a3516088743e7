#pragma once
// The certificate store every transfer verifies servers against: the
// system's CA bundle plus the deployment's extra certificates. Building it
// means parsing the whole system bundle, which costs tens of milliseconds
// with OpenSSL 3; it is built once per process and extra bundle and then
// shared by every connection (OpenSSL stores are safe to share between
// threads).

#include <openssl/ossl_typ.h>
#include <string>

namespace orvendal {

// The shared store for `systemBundlePath` plus the PEM certificates of
// `extraCaBundle` (may be empty). nullptr when the extra bundle is not empty
// but holds no readable certificate. The store lives until the process ends;
// callers take their own reference (SSL_CTX_set1_cert_store).
X509_STORE* sharedTrustStore(const std::string& systemBundlePath, const std::string& extraCaBundle);

} // namespace orvendal
