// Requests on libcurl's multi interface. Every request of a TransferSession
// goes through the session's one multi handle, which a thread of the
// session's own drives, so that all of them share its connections: one
// HTTP/2 connection carries them as streams side by side, or, with a server
// that speaks only HTTP/1.1, a small pool does (the policy lets no more
// requests run at once than the connections carry, http_transfer.cpp). The
// thread that asked for a request waits for it and hands what arrives to the
// sink itself, so that writing, hashing and unpacking bodies run on as many
// threads as requests; only the network, TLS and HTTP/2 work happens on the
// session's thread.

#include "transfer/http_backend.h"

#include "settings/build_settings.h"
#include "transfer/curl/trust_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvendal {

namespace backend {
namespace {

// Body bytes a request holds for its thread. When its thread falls behind
// by more, the session's thread waits for it, and the connection's other
// streams wait with it: a body is never buffered without bound.
constexpr std::size_t heldBodyLimit = 256 * 1024;
// How often a waiting request asks its sink whether to go on.
constexpr auto sinkPollInterval = std::chrono::milliseconds(200);
// The longest the session's thread sleeps without being woken.
constexpr int longestPollMs = 1000;

// One request between the thread that asked for it and the session's thread.
struct Stream {
    explicit Stream(CURL* handle) : handle(handle) {}

    CURL* const handle;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};

    // The session's thread only: the headers of the response being received
    // (redirects and 1xx responses come first, each starting afresh).
    Headers receiving;

    // The asking thread wants the request to end (its sink said so).
    std::atomic<bool> cancelRequested{false};

    // Under `mutex`, written by the session's thread, taken by the asking one.
    std::mutex mutex;
    std::condition_variable changed;
    std::string body;        // arrived and not yet taken
    bool responded = false;  // the final response's first body byte arrived
    long status = 0;         // of the final response, or of the last one at the end
    Headers headers;         // of the same response
    bool cancelled = false;  // seen by the session's thread while it waits for room
    bool done = false;       // removed from the multi handle; nothing follows
    bool multiplexed = false; // the connection of that response carries many requests at once
    CURLcode result = CURLE_OK;
};

// Every response (redirects and 1xx included) starts with its status line;
// only the last one's headers reach the sink.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* stream = static_cast<Stream*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        stream->receiving.clear();
    } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        stream->receiving.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return bytes;
}

// Whether the connection of `handle` carries many requests at once.
bool multiplexes(CURL* handle)
{
    long version = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_VERSION, &version);
    return version == CURL_HTTP_VERSION_2_0 || version == CURL_HTTP_VERSION_3;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* stream = static_cast<Stream*>(user);
    const std::size_t bytes = size * count;
    std::unique_lock lock(stream->mutex);
    if (!stream->responded) {
        stream->responded = true;
        curl_easy_getinfo(stream->handle, CURLINFO_RESPONSE_CODE, &stream->status);
        stream->headers = std::move(stream->receiving);
        stream->multiplexed = multiplexes(stream->handle);
    }
    stream->changed.wait(lock, [&] {
        return stream->cancelled || stream->body.empty() || stream->body.size() + bytes <= heldBodyLimit;
    });
    // Returning less than offered makes libcurl fail with CURLE_WRITE_ERROR.
    if (stream->cancelled)
        return 0;
    stream->body.append(data, bytes);
    lock.unlock();
    stream->changed.notify_all();
    return bytes;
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

} // namespace

// One multi handle and the thread that drives it.
class Multiplexer {
public:
    Multiplexer() : multi_(curl_multi_init())
    {
        if (!multi_)
            return;
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(transferStreams));
        // The pool of a server without HTTP/2 stays open between requests.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(2 * pooledConnections));
        // When a server ends a connection that carried many streams (nginx
        // does after 1,000 requests), libcurl asks again for each of them on
        // a fresh connection; beyond this many they wait and then share one.
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(pooledConnections));
        thread_ = std::thread([this] { drive(); });
    }

    ~Multiplexer()
    {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                quit_ = true;
            }
            curl_multi_wakeup(multi_);
            thread_.join();
        }
        // Closes the connections.
        if (multi_)
            curl_multi_cleanup(multi_);
    }

    Multiplexer(const Multiplexer&) = delete;
    Multiplexer& operator=(const Multiplexer&) = delete;

    bool usable() const { return thread_.joinable(); }

    // Takes up the request; its `done` says when it has ended. Any thread.
    void start(Stream& stream)
    {
        {
            std::lock_guard lock(mutex_);
            arriving_.push_back(&stream);
        }
        curl_multi_wakeup(multi_);
    }

    // Ends the request as soon as the session's thread gets to it. Any thread.
    void cancel(Stream& stream)
    {
        stream.cancelRequested = true;
        {
            std::lock_guard lock(stream.mutex);
            stream.cancelled = true;
        }
        stream.changed.notify_all();
        curl_multi_wakeup(multi_);
    }

private:
    void drive()
    {
        std::vector<Stream*> active;
        for (;;) {
            std::vector<Stream*> arrived;
            {
                std::lock_guard lock(mutex_);
                if (quit_ && arriving_.empty() && active.empty())
                    return;
                arrived.swap(arriving_);
            }
            for (Stream* stream : arrived) {
                if (curl_multi_add_handle(multi_, stream->handle) == CURLM_OK)
                    active.push_back(stream);
                else
                    finish(*stream, CURLE_OUT_OF_MEMORY);
            }
            std::erase_if(active, [&](Stream* stream) {
                if (!stream->cancelRequested)
                    return false;
                curl_multi_remove_handle(multi_, stream->handle);
                finish(*stream, CURLE_ABORTED_BY_CALLBACK);
                return true;
            });
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                CURL* handle = message->easy_handle;
                const CURLcode result = message->data.result;
                auto found = std::find_if(active.begin(), active.end(),
                                          [&](const Stream* stream) { return stream->handle == handle; });
                curl_multi_remove_handle(multi_, handle);
                if (found != active.end()) {
                    finish(**found, result);
                    active.erase(found);
                }
            }
            curl_multi_poll(multi_, nullptr, 0, longestPollMs, nullptr);
        }
    }

    // The request is out of the multi handle: what the asking thread still
    // needs to know, and then `done`.
    void finish(Stream& stream, CURLcode result)
    {
        {
            std::lock_guard lock(stream.mutex);
            stream.result = result;
            if (!stream.responded) {
                curl_easy_getinfo(stream.handle, CURLINFO_RESPONSE_CODE, &stream.status);
                stream.headers = std::move(stream.receiving);
                stream.multiplexed = multiplexes(stream.handle);
            }
            stream.done = true;
            // Under the lock: once the asking thread sees `done`, the stream
            // may be gone.
            stream.changed.notify_all();
        }
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::vector<Stream*> arriving_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace backend

struct TransferSession::Pool {
    std::mutex mutex;
    std::unique_ptr<backend::Multiplexer> multiplexer; // started by the first request

    backend::Multiplexer& get()
    {
        std::lock_guard lock(mutex);
        if (!multiplexer)
            multiplexer = std::make_unique<backend::Multiplexer>();
        return *multiplexer;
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

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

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
    // A name that does not resolve now may resolve once the network is back.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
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

const char* libraryName()
{
    return "cURL";
}

namespace {

// What kind of failure `code` is.
TransferFailureKind kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailureKind::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return TransferFailureKind::Tls;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return TransferFailureKind::Unreachable;
    default:
        return mayPass(code) ? TransferFailureKind::Unreachable : TransferFailureKind::Refused;
    }
}

// Hands what arrives for `stream` to `sink` on this thread until the request
// has ended; false when the sink ended it.
bool deliver(Stream& stream, Multiplexer& multiplexer, ResponseSink& sink)
{
    std::string taken;
    bool delivered = false;
    for (;;) {
        bool bodyStarted = false;
        bool done = false;
        long status = 0;
        bool multiplexed = false;
        Headers headers;
        {
            std::unique_lock lock(stream.mutex);
            stream.changed.wait_for(lock, sinkPollInterval, [&] {
                return !stream.body.empty() || stream.done || (stream.responded && !delivered);
            });
            taken.clear();
            taken.swap(stream.body);
            bodyStarted = stream.responded;
            done = stream.done;
            if (!delivered) {
                status = stream.status;
                headers = stream.headers;
                multiplexed = stream.multiplexed;
            }
        }
        // Room for the session's thread again.
        stream.changed.notify_all();
        bool goOn = true;
        // The final response reaches the sink with its first body byte; one
        // without a body only once the request has completed.
        if (!delivered && (bodyStarted || (done && stream.result == CURLE_OK))) {
            delivered = true;
            goOn = sink.onResponse(status, headers, multiplexed);
        }
        if (goOn && !taken.empty())
            goOn = sink.onBody(taken.data(), taken.size());
        if (done)
            return goOn;
        if (goOn && sink.shouldAbort())
            goOn = false;
        if (!goOn) {
            multiplexer.cancel(stream);
            std::unique_lock lock(stream.mutex);
            stream.changed.wait(lock, [&] { return stream.done; });
            return false;
        }
    }
}

} // namespace

RequestOutcome performRequest(const std::string& url, const Headers& headers, ResponseSink& sink,
                              const TransferOptions& options)
{
    // Without a session the request has connections of its own, closed
    // when it ends.
    std::unique_ptr<Multiplexer> own;
    Multiplexer* multiplexer = nullptr;
    if (options.session) {
        multiplexer = &options.session->pool().get();
    } else {
        own = std::make_unique<Multiplexer>();
        multiplexer = own.get();
    }
    if (!multiplexer->usable())
        return {RequestEnd::Failed, 0, "curl_multi_init failed"};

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

    Stream stream(handle.get());
    const TrustStore* store = trustStoreFor(handle.get(), options);
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &stream);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &stream);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, stream.errorBuffer.data());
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
    // Requests that start together wait for the first connection to say
    // whether it carries streams, instead of each opening one.
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);

    multiplexer->start(stream);
    const bool completedBySink = deliver(stream, *multiplexer, sink);

    RequestOutcome outcome;
    outcome.status = stream.status;
    if (!completedBySink) {
        outcome.end = RequestEnd::Aborted;
    } else if (stream.result == CURLE_OK) {
        outcome.end = RequestEnd::Completed;
    } else {
        outcome.end = mayPass(stream.result) ? RequestEnd::Failed : RequestEnd::Refused;
        outcome.kind = kindOf(stream.result);
        outcome.message = stream.errorBuffer[0] != '\0' ? stream.errorBuffer.data() : curl_easy_strerror(stream.result);
    }
    return outcome;
}

} // namespace backend
} // namespace orvendal
