#pragma once
// The certificate store every transfer verifies servers against: the
// system's trust anchors plus the deployment's extra certificates. Building it
// means parsing the whole system bundle, which costs tens of milliseconds
// with OpenSSL 3; it is built once per process for each set of locations and
// extra bundle and then shared by every connection (OpenSSL stores are safe
// to share between threads).

#include <openssl/ossl_typ.h>
#include <string>

namespace orvendal {

// Where the system keeps its trust anchors, as the transfer library was built
// to look for them: a PEM bundle file, a hashed certificate directory
// (c_rehash / openssl rehash layout), either, both or neither.
struct SystemTrustAnchors {
    std::string bundleFile;
    std::string directory;
};

// The shared store for `system` plus the PEM certificates of `extraCaBundle`
// (may be empty). With neither a bundle file nor a directory, OpenSSL's own
// default locations are used (which honour SSL_CERT_FILE and SSL_CERT_DIR).
// A location that cannot be read adds nothing: a server it would have vouched
// for then fails verification. nullptr when the extra bundle is not empty but
// holds no readable certificate. The store lives until the process ends;
// callers take their own reference (SSL_CTX_set1_cert_store). Any thread.
X509_STORE* sharedTrustStore(const SystemTrustAnchors& system, const std::string& extraCaBundle);

} // namespace orvendal
