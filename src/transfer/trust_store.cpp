#include "transfer/trust_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace orvendal {
namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;

Store buildStore(const std::string& systemBundlePath, const std::string& extraCaBundle)
{
    Store store(X509_STORE_new());
    if (!store)
        return nullptr;
    // A missing system bundle leaves only the extra certificates, as a
    // connection to an unknown issuer must then fail rather than pass.
    if (!systemBundlePath.empty())
        X509_STORE_load_file(store.get(), systemBundlePath.c_str());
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

X509_STORE* sharedTrustStore(const std::string& systemBundlePath, const std::string& extraCaBundle)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, Store> stores;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(systemBundlePath, extraCaBundle);
    auto found = stores.find(key);
    if (found == stores.end()) {
        Store store = buildStore(systemBundlePath, extraCaBundle);
        if (!store)
            return nullptr;
        found = stores.emplace(std::move(key), std::move(store)).first;
    }
    return found->second.get();
}

} // namespace orvendal
