#include "transfer/curl/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

namespace orvendal {
namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

Store buildStore(const SystemTrustAnchors& system, const std::string& extraCaBundle)
{
    Store store(X509_STORE_new());
    if (!store)
        return nullptr;
    // A location that cannot be read adds nothing, so that a server from an
    // unknown issuer fails rather than passes. The directory is looked up by
    // subject hash when a chain is built, so it costs nothing up front.
    if (!system.bundleFile.empty())
        X509_STORE_load_file(store.get(), system.bundleFile.c_str());
    if (!system.directory.empty())
        X509_STORE_load_path(store.get(), system.directory.c_str());
    if (system.bundleFile.empty() && system.directory.empty())
        X509_STORE_set_default_paths(store.get());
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
        if (read == 0)
            store.reset();
    }
    // Reading to the end of a bundle leaves a "no start line" error behind;
    // libcurl reads this queue for its own messages.
    ERR_clear_error();
    return store;
}

} // namespace

X509_STORE* sharedTrustStore(const SystemTrustAnchors& system, const std::string& extraCaBundle)
{
    static std::mutex mutex;
    static std::map<std::tuple<std::string, std::string, std::string>, Store> stores;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(system.bundleFile, system.directory, extraCaBundle);
    auto found = stores.find(key);
    if (found == stores.end()) {
        Store store = buildStore(system, extraCaBundle);
        if (!store)
            return nullptr;
        found = stores.emplace(std::move(key), std::move(store)).first;
    }
    return found->second.get();
}

} // namespace orvendal
