// One request on libcurl's easy interface, with connections pooled in the
// run's TransferSession.

#include "transfer/http_backend.h"

#include "transfer/curl/trust_store.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace orvendal {

// A share holds one connection cache, TLS session cache and host cache. A
// share is lent to one transfer at a time: libcurl does not support one
// connection cache being used by concurrent threads, and a transfer needs
// only one connection anyway. Concurrent transfers therefore draw on as many
// shares as run at once, each keeping its own connection alive.
struct ShareSlot {
    CURLSH* share = nullptr;
    const TrustStore* store = nullptr; // connections made here trust exactly this store
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

struct TransferSession::Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<ShareSlot>> slots;
    std::vector<ShareSlot*> idle;

    ~Pool()
    {
        // Closes the pooled connections; no transfer uses a share any more.
        for (auto& slot : slots)
            curl_share_cleanup(slot->share);
    }
};

TransferSession::TransferSession() : pool_(std::make_unique<Pool>()) {}
TransferSession::~TransferSession() = default;

void TransferSession::closeConnections()
{
    pool_ = std::make_unique<Pool>();
}

void initTransfers()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace backend {
namespace {

constexpr long maxRedirects = 10;

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user)
{
    static_cast<ShareSlot*>(user)->locks[static_cast<std::size_t>(data)].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user)
{
    static_cast<ShareSlot*>(user)->locks[static_cast<std::size_t>(data)].unlock();
}

// Borrows a share of `session` for one transfer (none without a session) and
// gives it back when the transfer is over.
class ShareLease {
public:
    ShareLease(TransferSession* session, const TrustStore* store) : pool_(session ? &session->pool() : nullptr)
    {
        if (!pool_)
            return;
        std::lock_guard lock(pool_->mutex);
        // The most recently returned share has the freshest connection.
        for (auto it = pool_->idle.rbegin(); it != pool_->idle.rend(); ++it) {
            if ((*it)->store == store) {
                slot_ = *it;
                pool_->idle.erase(std::next(it).base());
                return;
            }
        }
        auto slot = std::make_unique<ShareSlot>();
        slot->share = curl_share_init();
        if (!slot->share)
            return; // the transfer goes ahead on a connection of its own
        slot->store = store;
        curl_share_setopt(slot->share, CURLSHOPT_LOCKFUNC, &lockShare);
        curl_share_setopt(slot->share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
        curl_share_setopt(slot->share, CURLSHOPT_USERDATA, slot.get());
        curl_share_setopt(slot->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(slot->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(slot->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        slot_ = slot.get();
        pool_->slots.push_back(std::move(slot));
    }
    ~ShareLease()
    {
        if (!slot_)
            return;
        std::lock_guard lock(pool_->mutex);
        pool_->idle.push_back(slot_);
    }
    ShareLease(const ShareLease&) = delete;
    ShareLease& operator=(const ShareLease&) = delete;

    CURLSH* share() const { return slot_ ? slot_->share : nullptr; }

private:
    TransferSession::Pool* pool_;
    ShareSlot* slot_ = nullptr;
};

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

using ErrorBuffer = std::array<char, CURL_ERROR_SIZE>;

// The exchange of one request: the headers of the response being received,
// and whether the sink has seen the final response yet.
struct Exchange {
    CURL* handle;
    ResponseSink& sink;
    Headers headers;
    bool responded = false;
    bool abortedBySink = false;

    bool respond()
    {
        responded = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return sink.onResponse(status, headers);
    }
};

// Every response (redirects and 1xx included) starts with its status line;
// only the last one's headers reach the sink.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        exchange->headers.clear();
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        exchange->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return bytes;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // Returning less than offered makes libcurl fail with CURLE_WRITE_ERROR.
    if ((!exchange->responded && !exchange->respond()) || !exchange->sink.onBody(data, bytes)) {
        exchange->abortedBySink = true;
        return 0;
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->sink.shouldAbort()) {
        exchange->abortedBySink = true;
        return 1;
    }
    return 0;
}

// Gives the connection the shared store of trusted certificates: the
// system's anchors libcurl would have loaded plus the deployment's extras.
CURLcode installTrustStore(CURL*, void* sslContext, void* user)
{
    static_cast<const TrustStore*>(user)->installInto(static_cast<SSL_CTX*>(sslContext));
    return CURLE_OK;
}

// An extra bundle without a single readable certificate is a broken
// deployment: fail the transfer rather than silently trust less.
CURLcode refuseUnreadableBundle(CURL*, void*, void*)
{
    return CURLE_SSL_CACERT_BADFILE;
}

// The trust store for connections of `handle`: the locations libcurl was built
// to use (bundle file and/or directory), prepared once per process.
const TrustStore* trustStoreFor(CURL* handle, const TransferOptions& options)
{
    char* bundle = nullptr;
    char* directory = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(handle, CURLINFO_CAPATH, &directory);
    return sharedTrustStore({bundle ? bundle : "", directory ? directory : ""}, options.extraCaBundle);
}

// Failures that may pass when the request is made again.
bool mayPass(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return true;
    default:
        return false;
    }
}

} // namespace

RequestOutcome performRequest(const std::string& url, const Headers& headers, ResponseSink& sink,
                              const TransferOptions& options)
{
    EasyHandle handle(curl_easy_init());
    if (!handle)
        return {RequestEnd::Failed, 0, "curl_easy_init failed"};

    HeaderList list;
    for (const Header& header : headers) {
        curl_slist* extended = curl_slist_append(list.get(), (header.name + ": " + header.value).c_str());
        if (!extended)
            return {RequestEnd::Failed, 0, "Out of memory"};
        list.release();
        list.reset(extended);
    }

    Exchange exchange{handle.get(), sink, {}};
    ErrorBuffer errorBuffer{};
    const TrustStore* store = trustStoreFor(handle.get(), options);
    ShareLease lease(options.session, store);
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer.data());
    // Asks for the system's certificate store. The OpenSSL backend uses the
    // system locations anyway and ignores this flag outside Windows.
    curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // A redirect must not lead to plain http or anywhere else than https, nor
    // go round in circles.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, maxRedirects);
    // libcurl would parse the whole system bundle for every connection; the
    // shared store holds the same certificates, found as chains need them.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, store ? &installTrustStore : &refuseUnreadableBundle);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<TrustStore*>(store));
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (lease.share())
        curl_easy_setopt(h, CURLOPT_SHARE, lease.share());

    CURLcode code = curl_easy_perform(h);
    RequestOutcome outcome;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    // A response without a body reaches the sink only now.
    if (code == CURLE_OK && !exchange.responded && !exchange.respond())
        exchange.abortedBySink = true;
    // The share goes back to the pool only once no handle uses it.
    handle.reset();

    if (exchange.abortedBySink) {
        outcome.end = RequestEnd::Aborted;
    } else if (code == CURLE_OK) {
        outcome.end = RequestEnd::Completed;
    } else {
        outcome.end = mayPass(code) ? RequestEnd::Failed : RequestEnd::Refused;
        outcome.message = errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(code);
    }
    return outcome;
}

} // namespace backend
} // namespace orvendal
