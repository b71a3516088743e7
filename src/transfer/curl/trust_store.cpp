#include "transfer/curl/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace orvendal {
namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

struct ContextDeleter {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
using VerifyContext = std::unique_ptr<X509_STORE_CTX, ContextDeleter>;

// The TLS library's own verification, handed to our store's verify().
int verifyWithStore(X509_STORE_CTX* context, void* trustStore)
{
    return static_cast<const TrustStore*>(trustStore)->verify(context);
}

// Whether the chain of `context` verifies against what `store` holds now,
// judged by a context of its own: a context verifies only once.
bool verifiesNow(X509_STORE* store, X509_STORE_CTX* context)
{
    VerifyContext trial(X509_STORE_CTX_new());
    if (!trial || X509_STORE_CTX_init(trial.get(), store, X509_STORE_CTX_get0_cert(context),
                                      X509_STORE_CTX_get0_untrusted(context)) != 1)
        return false;
    // The same purpose, host, depth and security level as the real check,
    // and what the TLS library hangs on its context for its callbacks.
    X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(trial.get()), X509_STORE_CTX_get0_param(context));
    X509_STORE_CTX_set_verify_cb(trial.get(), X509_STORE_CTX_get_verify_cb(context));
    const int sslIndex = SSL_get_ex_data_X509_STORE_CTX_idx();
    if (sslIndex >= 0)
        X509_STORE_CTX_set_ex_data(trial.get(), sslIndex, X509_STORE_CTX_get_ex_data(context, sslIndex));
    return X509_verify_cert(trial.get()) == 1;
}

} // namespace

TrustStore::TrustStore(const SystemTrustAnchors& system, X509_STORE* store) : store_(store)
{
    // The directory is looked up by subject hash when a chain is built, so it
    // costs nothing up front; a file must be parsed whole. A location that
    // cannot be read adds nothing, so that a server from an unknown issuer
    // fails rather than passes.
    if (!system.directory.empty()) {
        X509_STORE_load_path(store_, system.directory.c_str());
        heldBundle_ = system.bundleFile;
    } else if (!system.bundleFile.empty()) {
        X509_STORE_load_file(store_, system.bundleFile.c_str());
    } else {
        // OpenSSL's defaults: its directory now, the rest (its file) when a
        // chain needs it.
        if (X509_LOOKUP* directory = X509_STORE_add_lookup(store_, X509_LOOKUP_hash_dir()))
            X509_LOOKUP_add_dir(directory, nullptr, X509_FILETYPE_DEFAULT);
        defaults_ = true;
    }
    if (heldBundle_.empty() && !defaults_)
        loaded_ = true;
    ERR_clear_error();
}

TrustStore::~TrustStore()
{
    X509_STORE_free(store_);
}

void TrustStore::installInto(SSL_CTX* context) const
{
    SSL_CTX_set1_cert_store(context, store_);
    SSL_CTX_set_cert_verify_callback(context, &verifyWithStore, const_cast<TrustStore*>(this));
}

bool TrustStore::holdsBackBundle() const
{
    return !loaded_;
}

void TrustStore::complete() const
{
    std::call_once(completed_, [this] {
        if (defaults_)
            X509_STORE_set_default_paths(store_);
        else
            X509_STORE_load_file(store_, heldBundle_.c_str());
        // Reading to the end of a bundle leaves a "no start line" error
        // behind; libcurl reads this queue for its own messages.
        ERR_clear_error();
        loaded_ = true;
    });
}

int TrustStore::verify(X509_STORE_CTX* context) const
{
    // A chain the directory and the extra certificates vouch for is trusted
    // with the bundle too: adding anchors takes no trust away. Any other is
    // judged with everything loaded.
    if (!loaded_ && !verifiesNow(store_, context))
        complete();
    const int verified = X509_verify_cert(context);
    ERR_clear_error();
    return verified == 1 ? 1 : 0;
}

namespace {

std::unique_ptr<TrustStore> buildStore(const SystemTrustAnchors& system, const std::string& extraCaBundle)
{
    Store store(X509_STORE_new());
    if (!store)
        return nullptr;
    if (!extraCaBundle.empty()) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(extraCaBundle.data(), static_cast<int>(extraCaBundle.size())), &BIO_free);
        int read = 0;
        while (bio) {
            std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                             &X509_free);
            if (!cert)
                break;
            ++read;
            // The same certificate in both places is not a problem.
            X509_STORE_add_cert(store.get(), cert.get());
        }
        ERR_clear_error();
        if (read == 0)
            return nullptr;
    }
    return std::make_unique<TrustStore>(system, store.release());
}

} // namespace

const TrustStore* sharedTrustStore(const SystemTrustAnchors& system, const std::string& extraCaBundle)
{
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::string, std::string>, std::unique_ptr<TrustStore>> stores;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(system.bundleFile, system.directory, extraCaBundle);
    auto found = stores.find(key);
    if (found == stores.end()) {
        std::unique_ptr<TrustStore> store = buildStore(system, extraCaBundle);
        if (!store)
            return nullptr;
        found = stores.emplace(std::move(key), std::move(store)).first;
    }
    return found->second.get();
}

} // namespace orvendal
