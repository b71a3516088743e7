// One request on WinHTTP, with every server's certificate checked by our own
// code and connections pooled in the run's TransferSession.

#include "transfer/http_backend.h"

#include "platform/text_encoding.h"
#include "transfer/winhttp/certificate_check.h"
#include "transfer/winhttp/system_message.h"
#include "transfer/winhttp/transfer_url.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <windows.h>
#include <winhttp.h>

namespace orvendal {

// One WinHTTP session per run: WinHTTP keeps the connections (and their TLS
// sessions) of a session alive between requests and lets any number of
// threads send requests through it at once: as streams of one connection
// where it speaks HTTP/2 with the server, otherwise each on a connection of
// its own.
struct TransferSession::Pool {
    std::mutex mutex;
    HINTERNET session = nullptr; // opened by the first transfer

    ~Pool()
    {
        if (session)
            ::WinHttpCloseHandle(session);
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
    // WinHTTP needs no process-wide set-up.
}

namespace backend {
namespace {

using winhttp::ExtraAnchors;
using winhttp::systemMessage;
using winhttp::TransferUrl;

constexpr int maxRedirects = 10;
constexpr DWORD readBlockSize = 65536;

struct InternetHandleClose {
    void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleClose>;

HINTERNET openSession()
{
    // The User-Agent comes with every request's headers; the system's proxy
    // settings apply.
    HINTERNET session =
        ::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return nullptr;
    // Redirects are followed here, one by one, so that each target is checked.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    ::WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    // HTTP/2 where the system has it; older systems refuse the option.
    DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;
    ::WinHttpSetOption(session, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    return session;
}

// The session a transfer sends through: the run's, or one of its own that
// closes (with its connections) when the transfer ends.
class SessionLease {
public:
    explicit SessionLease(TransferSession* session)
    {
        if (!session) {
            own_.reset(openSession());
            handle_ = own_.get();
            return;
        }
        TransferSession::Pool& pool = session->pool();
        std::lock_guard lock(pool.mutex);
        if (!pool.session)
            pool.session = openSession();
        handle_ = pool.session;
    }
    HINTERNET get() const { return handle_; }

private:
    InternetHandle own_;
    HINTERNET handle_ = nullptr;
};

// A request handle that either its owner or an AbortWatch closes, once.
class SharedRequest {
public:
    explicit SharedRequest(HINTERNET handle) : handle_(handle) {}
    ~SharedRequest() { close(); }
    SharedRequest(const SharedRequest&) = delete;
    SharedRequest& operator=(const SharedRequest&) = delete;

    // Null once closed: every call then fails as if cancelled.
    HINTERNET get() const { return handle_.load(); }
    explicit operator bool() const { return get() != nullptr; }
    void close()
    {
        if (HINTERNET handle = handle_.exchange(nullptr))
            ::WinHttpCloseHandle(handle);
    }

private:
    std::atomic<HINTERNET> handle_;
};

// WinHTTP's calls block without asking anyone; this thread asks the sink
// every 100 ms and, when it wants the request to end, closes the request's
// handle, which makes Windows end the blocked call at once. (Wine lets the
// call run on until data or its own time-out comes, which the stall limit
// bounds.)
class AbortWatch {
public:
    explicit AbortWatch(ResponseSink& sink) : sink_(sink), thread_([this] { watch(); }) {}
    ~AbortWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    AbortWatch(const AbortWatch&) = delete;
    AbortWatch& operator=(const AbortWatch&) = delete;

    // The request to close when the sink asks, until release().
    void watch(SharedRequest& request)
    {
        std::lock_guard lock(mutex_);
        watched_ = &request;
    }
    // Ends the watch of the current request.
    void release()
    {
        std::lock_guard lock(mutex_);
        watched_ = nullptr;
    }
    bool aborted() const
    {
        std::lock_guard lock(mutex_);
        return aborted_;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!done_) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            if (done_ || !watched_ || !*watched_)
                continue;
            if (sink_.shouldAbort()) {
                aborted_ = true;
                watched_->close(); // the owner's blocked call returns
            }
        }
    }

    ResponseSink& sink_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    SharedRequest* watched_ = nullptr;
    bool aborted_ = false;
    bool done_ = false;
    std::thread thread_;
};

std::optional<std::wstring> headerText(HINTERNET request, DWORD query)
{
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    return text;
}

long statusOf(HINTERNET request)
{
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return 0;
    return static_cast<long>(status);
}

// The response's headers, from WinHTTP's raw text (status line first).
Headers headersOf(HINTERNET request)
{
    Headers headers;
    const std::optional<std::wstring> raw = headerText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (!raw)
        return headers;
    const std::string text = platform::toUtf8(*raw);
    std::size_t start = text.find("\r\n"); // after the status line
    while (start != std::string::npos && start + 2 < text.size()) {
        start += 2;
        const std::size_t end = text.find("\r\n", start);
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
        }
        start = end;
    }
    return headers;
}

std::optional<std::int64_t> contentLengthOf(HINTERNET request)
{
    auto text = headerText(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t length = 0;
    for (wchar_t c : *text) {
        if (c < L'0' || c > L'9' || length > (INT64_MAX - 9) / 10)
            return std::nullopt;
        length = length * 10 + (c - L'0');
    }
    return length;
}

bool isFollowedRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Responses that never carry a body, whatever their Content-Length says.
bool carriesNoBody(long status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

DWORD timeoutOf(std::int64_t stallLimitMs)
{
    return static_cast<DWORD>(std::clamp<std::int64_t>(stallLimitMs, 1, INT_MAX));
}

} // namespace

const char* libraryName()
{
    return "WinHTTP";
}

namespace {

// What kind of failure `error` is.
TransferFailureKind kindOf(DWORD error)
{
    switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: // Wine's WinHTTP passes on the socket's own error
        return TransferFailureKind::TimedOut;
    case WSAECONNREFUSED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_RESEND_REQUEST:
        return TransferFailureKind::Unreachable;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return TransferFailureKind::Tls;
    default:
        return TransferFailureKind::Refused;
    }
}

// Failures that may pass when the request is made again.
bool mayPass(DWORD error)
{
    switch (error) {
    // A name that does not resolve now may resolve once the network is back.
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_RESEND_REQUEST:
    // Wine's WinHTTP passes on the socket's own errors.
    case WSAETIMEDOUT:
    case WSAECONNREFUSED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
        return true;
    default:
        return false;
    }
}

std::wstring requestHeaders(const Headers& headers)
{
    std::wstring text;
    for (const Header& header : headers)
        text += platform::fromUtf8(header.name + ": " + header.value) + L"\r\n";
    return text;
}

} // namespace

RequestOutcome performRequest(const std::string& firstUrl, const Headers& headers, ResponseSink& sink,
                              const TransferOptions& options)
{
    const ExtraAnchors& anchors = winhttp::sharedExtraAnchors(options.extraCaBundle);
    if (!anchors.usable())
        return {RequestEnd::Refused, 0, "The extra CA bundle holds no readable certificate", TransferFailureKind::Tls};
    SessionLease session(options.session);
    if (!session.get())
        return {RequestEnd::Failed, 0, "WinHttpOpen failed: " + systemMessage(::GetLastError())};

    AbortWatch abortWatch(sink);
    std::string url = firstUrl;
    long status = 0;
    // A failed call: the sink's wish when the watch closed the request,
    // otherwise the system's error.
    auto failed = [&](DWORD error) {
        if (abortWatch.aborted())
            return RequestOutcome{RequestEnd::Aborted, status, {}};
        return RequestOutcome{mayPass(error) ? RequestEnd::Failed : RequestEnd::Refused, status, systemMessage(error),
                              kindOf(error)};
    };
    const DWORD timeout = timeoutOf(options.stallLimitMs);
    const std::wstring extraHeaders = requestHeaders(headers);
    for (int redirects = 0;; ++redirects) {
        const std::optional<TransferUrl> target = winhttp::parseTransferUrl(url);
        if (!target)
            return {RequestEnd::Refused, status, "The URL is malformed: " + url, TransferFailureKind::Refused};
        // Only https, also where a redirect leads.
        if (target->scheme != "https")
            return {RequestEnd::Refused, status,
                    "Protocol \"" + target->scheme + "\" is not allowed: only https is spoken",
                    TransferFailureKind::Refused};

        const std::wstring host = platform::fromUtf8(target->host);
        InternetHandle connection(::WinHttpConnect(session.get(), host.c_str(), target->port, 0));
        if (!connection)
            return failed(::GetLastError());
        const std::wstring requestTarget = winhttp::requestTarget(target->pathAndQuery);
        SharedRequest request(::WinHttpOpenRequest(connection.get(), L"GET", requestTarget.c_str(), nullptr,
                                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE
                                                        | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
        if (!request)
            return failed(::GetLastError());
        // WinHTTP's own time-outs only back up the sink's stall watch.
        ::WinHttpSetTimeouts(request.get(), static_cast<int>(timeout), static_cast<int>(timeout),
                             static_cast<int>(timeout), static_cast<int>(timeout));
        ::WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&timeout),
                           sizeof timeout);
        // What our own check decides WinHTTP must not refuse first
        // (certificate_check.h); validity and every other error stay
        // WinHTTP's to refuse too.
        DWORD flags = winhttp::securityChecksLeftToUs(!anchors.empty());
        ::WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
        // Without a session the transfer's connection is its own and closes
        // with it (Wine would otherwise keep it for any later session).
        if (!options.session) {
            DWORD features = WINHTTP_DISABLE_KEEP_ALIVE;
            ::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
        }

        // From here on the watch may close the request; every use of the
        // handle asks `request` for it anew.
        abortWatch.watch(request);
        struct Unwatch {
            AbortWatch& watch;
            ~Unwatch() { watch.release(); }
        } unwatch{abortWatch};
        auto live = [&] { return request.get(); };

        if (!::WinHttpSendRequest(live(), extraHeaders.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
                                  0, 0))
            return failed(::GetLastError());
        sink.onHeadway();

        // The server's certificate, judged before anything it sends is read.
        PCCERT_CONTEXT certificate = nullptr;
        DWORD size = sizeof certificate;
        if (!::WinHttpQueryOption(live(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || !certificate) {
            if (abortWatch.aborted())
                return {RequestEnd::Aborted, status, {}};
            return {RequestEnd::Refused, status,
                    "The server's certificate could not be read: " + systemMessage(::GetLastError()),
                    TransferFailureKind::Tls};
        }
        const winhttp::CertificateVerdict verdict = winhttp::checkServerCertificate(certificate, host, anchors);
        ::CertFreeCertificateContext(certificate);
        if (!verdict.trusted)
            return {RequestEnd::Refused, status, verdict.problem, TransferFailureKind::Tls};
        sink.onHeadway();

        if (!::WinHttpReceiveResponse(live(), nullptr))
            return failed(::GetLastError());
        status = statusOf(live());

        if (isFollowedRedirect(status)) {
            if (auto location = headerText(live(), WINHTTP_QUERY_LOCATION)) {
                if (redirects == maxRedirects)
                    return {RequestEnd::Refused, status,
                            "Maximum (" + std::to_string(maxRedirects) + ") redirects followed",
                            TransferFailureKind::Refused};
                url = winhttp::resolveLocation(*target, platform::toUtf8(*location));
                continue;
            }
        }

        // Windows says which protocol carried the response; a system that
        // cannot say (older Windows, Wine) spoke HTTP/1.1.
        DWORD protocol = 0;
        DWORD protocolSize = sizeof protocol;
        const bool multiplexed =
            ::WinHttpQueryOption(live(), WINHTTP_OPTION_HTTP_PROTOCOL_USED, &protocol, &protocolSize) &&
            (protocol & WINHTTP_PROTOCOL_FLAG_HTTP2) != 0;
        const std::optional<std::int64_t> announced =
            carriesNoBody(status) ? std::optional<std::int64_t>(0) : contentLengthOf(live());
        if (!sink.onResponse(status, headersOf(live()), multiplexed))
            return {RequestEnd::Aborted, status, {}};
        std::vector<char> block(readBlockSize);
        std::int64_t received = 0;
        for (;;) {
            // Waits for data and reads what is there, so that a slow
            // server's bytes count as soon as they arrive.
            DWORD available = 0;
            if (!::WinHttpQueryDataAvailable(live(), &available))
                return failed(::GetLastError());
            if (available == 0)
                break;
            DWORD got = 0;
            if (!::WinHttpReadData(live(), block.data(), std::min(available, readBlockSize), &got))
                return failed(::GetLastError());
            if (got == 0)
                break;
            received += got;
            if (!sink.onBody(block.data(), got))
                return {RequestEnd::Aborted, status, {}};
        }
        if (announced && received < *announced)
            return {RequestEnd::Failed, status,
                    "The connection closed with " + std::to_string(*announced - received) + " bytes remaining to read"};
        return {RequestEnd::Completed, status, {}};
    }
}

} // namespace backend
} // namespace orvendal
