#include "transfer/http_transfer.h"

#include "settings/paths.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/message_box.h"
#include "transfer/curl/trust_store.h"
#include "transfer/hex_text.h"
#include "transfer/transfer_failure.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <array>
#include <cstdio>
#include <limits>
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
    X509_STORE* store = nullptr; // connections made here trust exactly this store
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
    ShareLease(TransferSession* session, X509_STORE* store) : pool_(session ? &session->pool() : nullptr)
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

using ErrorBuffer = std::array<char, CURL_ERROR_SIZE>;

struct MemorySink {
    std::string* out;
    std::size_t limit;
    bool overLimit = false;
};

std::size_t writeToMemory(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    std::size_t bytes = size * count;
    // Returning less than offered makes libcurl fail with CURLE_WRITE_ERROR.
    if (bytes > sink->limit - sink->out->size()) {
        sink->overLimit = true;
        return 0;
    }
    sink->out->append(data, bytes);
    return bytes;
}

struct FileSink {
    std::FILE* file;
    std::int64_t limit;        // negative: none
    EVP_MD_CTX* digest;        // null: no digest asked for
    std::int64_t written = 0;
    bool overLimit = false;
    bool digestFailed = false;
};

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const std::size_t bytes = size * count;
    // A block that would take the file past the limit is not written at all.
    if (sink->limit >= 0 && static_cast<std::int64_t>(bytes) > sink->limit - sink->written) {
        sink->overLimit = true;
        return 0;
    }
    const std::size_t put = std::fwrite(data, 1, bytes, sink->file);
    sink->written += static_cast<std::int64_t>(put);
    if (sink->digest && put > 0 && EVP_DigestUpdate(sink->digest, data, put) != 1)
        sink->digestFailed = true;
    return put;
}

std::string finishDigest(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1)
        return {};
    return lowerHex(digest, length);
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* progress = static_cast<TransferProgress*>(user);
    return updateTransferProgress(*progress, downloaded, platform::wallClockMs()) == ProgressVerdict::Abort ? 1 : 0;
}

// Gives the connection the shared store of trusted certificates: the
// system's anchors libcurl would have loaded plus the deployment's extras.
CURLcode installTrustStore(CURL*, void* sslContext, void* user)
{
    X509_STORE* store = static_cast<X509_STORE*>(user);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

// An extra bundle without a single readable certificate is a broken
// deployment: fail the transfer rather than silently trust less.
CURLcode refuseUnreadableBundle(CURL*, void*, void*)
{
    return CURLE_SSL_CACERT_BADFILE;
}

// The trust store for connections of `handle`: the locations libcurl was built
// to use (bundle file and/or directory), parsed once per process.
X509_STORE* trustStoreFor(CURL* handle, const TransferOptions& options)
{
    char* bundle = nullptr;
    char* directory = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(handle, CURLINFO_CAPATH, &directory);
    return sharedTrustStore({bundle ? bundle : "", directory ? directory : ""}, options.extraCaBundle);
}

// The options every transfer shares, in a fixed order: the body sink and its
// data, progress, error buffer, certificate store, then the limits on where
// the transfer may go and the connection pool.
void setTransferOptions(CURL* handle, const std::string& url, curl_write_callback sink, void* sinkData,
                        TransferProgress& progress, ErrorBuffer& errorBuffer, X509_STORE* store, CURLSH* share)
{
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, sink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, sinkData);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer.data());
    // Asks for the system's certificate store. The OpenSSL backend uses the
    // system locations anyway and ignores this flag outside Windows.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // A redirect must not lead to plain http or anywhere else than https, nor
    // go round in circles.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    // libcurl would parse the whole system bundle for every connection; the
    // shared store holds the same certificates, parsed once.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, store ? &installTrustStore : &refuseUnreadableBundle);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, store);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (share)
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
}

TransferProgress startProgress(std::atomic<std::int64_t>* currentBytes, std::atomic<std::int64_t>* runningTotal,
                               const TransferOptions& options)
{
    return TransferProgress{currentBytes, runningTotal, 0, platform::wallClockMs(), options.stallLimitMs};
}

struct Completion {
    CURLcode code;
    long status; // 0 when no response arrived
};

// Runs the transfer on a connection from the session's pool (or one of its
// own) and releases handle and connection before the caller reports anything,
// so that a box never holds a pooled connection.
Completion perform(EasyHandle handle, const std::string& url, curl_write_callback sink, void* sinkData,
                   TransferProgress& progress, ErrorBuffer& errorBuffer, const TransferOptions& options)
{
    X509_STORE* store = trustStoreFor(handle.get(), options);
    ShareLease lease(options.session, store);
    setTransferOptions(handle.get(), url, sink, sinkData, progress, errorBuffer, store, lease.share());
    Completion completion{curl_easy_perform(handle.get()), 0};
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &completion.status);
    // The share goes back to the pool only once no handle uses it.
    handle.reset();
    return completion;
}

// The box for a failed transfer, or only its log line when `gate` is given
// and another transfer has shown its box already.
void reportFailure(const char* title, const std::string& url, Completion completion, const std::string& message,
                   FailureBoxGate* gate)
{
    reportTransferFailure(title, url, message, completion.status, gate);
}

std::string messageOf(Completion completion, const ErrorBuffer& errorBuffer)
{
    return errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(completion.code);
}

EasyHandle createHandle(FailureBoxGate* gate)
{
    EasyHandle handle(curl_easy_init());
    if (!handle)
        reportSetupFailure("curl_easy_init failed", gate);
    return handle;
}

} // namespace

TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options)
{
    TransferResult result;
    if (!out) {
        result.failedLocally = true;
        return result;
    }
    out->clear();

    EasyHandle handle = createHandle(nullptr);
    if (!handle)
        return result;

    TransferProgress progress = startProgress(nullptr, nullptr, options);
    ErrorBuffer errorBuffer{};
    MemorySink sink{out, options.maxDocumentBytes};
    const Completion completion = perform(std::move(handle), url, &writeToMemory, &sink, progress, errorBuffer, options);
    if (completion.code == CURLE_OK && completion.status == 200) {
        result.ok = true;
        return result;
    }
    const std::string message = sink.overLimit ? overLimitMessage(static_cast<std::int64_t>(sink.limit))
                                               : messageOf(completion, errorBuffer);
    reportFailure(textTransferBoxTitle, url, completion, message, nullptr);
    return result;
}

TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path, const DownloadRequest& request,
                                  const TransferOptions& options)
{
    TransferResult result;
    EasyHandle handle = createHandle(request.boxGate);
    if (!handle)
        return result;

    // Opening the file decides whether the destination is usable.
    createParentDirectories(path);
    OpenFile file(platform::openFile(path, "wb"));
    if (!file) {
        result.failedLocally = true;
        return result;
    }

    DigestContext digest;
    if (request.sha256) {
        digest.reset(EVP_MD_CTX_new());
        if (digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
            digest.reset();
    }

    TransferProgress progress = startProgress(request.currentBytes, request.runningTotal, options);
    ErrorBuffer errorBuffer{};
    FileSink sink{file.get(), request.maxBytes, digest.get()};
    Completion completion = perform(std::move(handle), url, &writeToFile, &sink, progress, errorBuffer, options);
    // The last block may still sit in the stream's buffer: a failure to write
    // it out is as much a write error as a short write during the transfer.
    if (std::fclose(file.release()) != 0 && completion.code == CURLE_OK)
        completion.code = CURLE_WRITE_ERROR;

    if (sink.overLimit) {
        // Whatever it is, it is not the file that was listed.
        platform::removeFile(path);
        reportFailure(fileTransferBoxTitle, url, completion, overLimitMessage(request.maxBytes),
                      request.boxGate);
        return result;
    }
    if (completion.code == CURLE_OK && completion.status == 200) {
        result.ok = true;
        if (digest && !sink.digestFailed)
            result.sha256 = finishDigest(digest.get());
        return result;
    }
    reportFailure(fileTransferBoxTitle, url, completion, messageOf(completion, errorBuffer),
                  request.boxGate);
    return result;
}

void initTransfers()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace orvendal
