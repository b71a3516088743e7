#pragma once
// The certificates every transfer verifies servers against: the system's
// trust anchors plus the deployment's extra certificates. Parsing a whole
// system bundle costs about 16 ms with OpenSSL 3, more than the rest of a
// run's set-up; a hashed certificate directory costs nothing up front, as
// OpenSSL reads from it only the certificates a chain asks for. So where the
// system has a directory, a chain is tried against the directory (and the
// extra certificates) first, and the bundle is parsed only for a chain that
// this does not verify: every chain is then judged against the bundle and
// the directory together, as if both had been loaded from the start. The
// set of certificates trusted is therefore exactly the bundle's, the
// directory's and the extra ones, whichever a chain needs; only what it
// costs to find them changes. Built once per process for each set of
// locations and extra bundle, then shared by every connection (OpenSSL
// stores are safe to share between threads).

#include <atomic>
#include <mutex>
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

class TrustStore {
public:
    TrustStore(const SystemTrustAnchors& system, X509_STORE* store);
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Gives a TLS context (SSL_CTX) this store and its way of verifying
    // chains. The context takes its own reference to the store.
    void installInto(SSL_CTX* context) const;

    // Verifies the server chain `context` was set up with (X509_STORE_CTX_init
    // on store(), or by the TLS library on an installed context), exactly as
    // X509_verify_cert would against every anchor at once: 1 when trusted,
    // otherwise 0 with the error on `context`. Any thread.
    int verify(X509_STORE_CTX* context) const;

    // The certificates loaded so far: the extra ones at once, the directory's
    // as chains ask for them, the bundle's once a chain needed it.
    X509_STORE* store() const { return store_; }

    // Whether a bundle beside the directory (or OpenSSL's default file) is
    // still unparsed, as no chain has needed it yet.
    bool holdsBackBundle() const;

private:
    // Loads what was held back, once.
    void complete() const;

    X509_STORE* store_;
    // Held back until a chain needs it: the bundle file beside a directory,
    // or OpenSSL's default locations (a file and a directory) when the
    // library names none. Empty with `defaults_` false: nothing held back.
    std::string heldBundle_;
    bool defaults_ = false;
    mutable std::once_flag completed_;
    mutable std::atomic<bool> loaded_{false};
};

// The shared store for `system` plus the PEM certificates of `extraCaBundle`
// (may be empty). With neither a bundle file nor a directory, OpenSSL's own
// default locations are used (which honour SSL_CERT_FILE and SSL_CERT_DIR).
// A location that cannot be read adds nothing: a server it would have vouched
// for then fails verification. nullptr when the extra bundle is not empty but
// holds no readable certificate. The store lives until the process ends. Any
// thread.
const TrustStore* sharedTrustStore(const SystemTrustAnchors& system, const std::string& extraCaBundle);

} // namespace orvendal
