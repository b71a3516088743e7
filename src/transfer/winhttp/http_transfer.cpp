#include "transfer/http_transfer.h"

#include "settings/paths.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"
#include "transfer/bcrypt/sha256_hasher.h"
#include "transfer/hex_text.h"
#include "transfer/transfer_failure.h"
#include "transfer/winhttp/certificate_check.h"
#include "transfer/winhttp/system_message.h"
#include "transfer/winhttp/transfer_url.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <windows.h>
#include <winhttp.h>

namespace orvendal {

// One WinHTTP session per run: WinHTTP keeps the connections (and their TLS
// sessions) of a session alive between requests and lets any number of
// threads send requests through it at once, each on a connection of its own.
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
    // No user agent, as libcurl sends none; the system's proxy settings apply.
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

// Where the body goes: returns false to stop the transfer.
using BodySink = std::function<bool(const char* data, std::size_t size)>;

// How one transfer ended: `completed` when the body was received whole (the
// status then decides); otherwise `message` says what went wrong. `status`
// is that of the last response, 0 when none arrived.
struct Completion {
    bool completed = false;
    long status = 0;
    std::string message;
};

Completion failed(long status, std::string message)
{
    return Completion{false, status, std::move(message)};
}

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

// One GET of `url`, following redirects, with every server's certificate
// checked before its response is read. The body of the final response goes to
// `sink`; `progress` follows the bytes received and watches for stalls.
Completion perform(const std::string& firstUrl, const BodySink& sink, TransferProgress& progress,
                   const TransferOptions& options, const std::optional<std::int64_t>& lengthLimit,
                   std::string* overLimit)
{
    const ExtraAnchors& anchors = winhttp::sharedExtraAnchors(options.extraCaBundle);
    if (!anchors.usable())
        return failed(0, "The extra CA bundle holds no readable certificate");
    SessionLease session(options.session);
    if (!session.get())
        return failed(0, "WinHttpOpen failed: " + systemMessage(::GetLastError()));

    std::string url = firstUrl;
    long status = 0;
    const DWORD timeout = timeoutOf(options.stallLimitMs);
    for (int redirects = 0;; ++redirects) {
        const std::optional<TransferUrl> target = winhttp::parseTransferUrl(url);
        if (!target)
            return failed(status, "The URL is malformed: " + url);
        // Only https, also where a redirect leads.
        if (target->scheme != "https")
            return failed(status, "Protocol \"" + target->scheme + "\" is not allowed: only https is spoken");

        const std::wstring host = platform::fromUtf8(target->host);
        InternetHandle connection(::WinHttpConnect(session.get(), host.c_str(), target->port, 0));
        if (!connection)
            return failed(status, systemMessage(::GetLastError()));
        const std::wstring requestTarget = winhttp::requestTarget(target->pathAndQuery);
        InternetHandle request(::WinHttpOpenRequest(connection.get(), L"GET", requestTarget.c_str(), nullptr,
                                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE
                                                        | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
        if (!request)
            return failed(status, systemMessage(::GetLastError()));
        // A connection or response that stays silent longer than the stall
        // limit fails the transfer.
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

        if (!::WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return failed(status, systemMessage(::GetLastError()));

        // The server's certificate, judged before anything it sends is read.
        PCCERT_CONTEXT certificate = nullptr;
        DWORD size = sizeof certificate;
        if (!::WinHttpQueryOption(request.get(), WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size)
            || !certificate)
            return failed(status, "The server's certificate could not be read: " + systemMessage(::GetLastError()));
        const winhttp::CertificateVerdict verdict = winhttp::checkServerCertificate(certificate, host, anchors);
        ::CertFreeCertificateContext(certificate);
        if (!verdict.trusted)
            return failed(status, verdict.problem);

        if (!::WinHttpReceiveResponse(request.get(), nullptr))
            return failed(status, systemMessage(::GetLastError()));
        status = statusOf(request.get());

        if (isFollowedRedirect(status)) {
            if (auto location = headerText(request.get(), WINHTTP_QUERY_LOCATION)) {
                if (redirects == maxRedirects)
                    return failed(status, "Maximum (" + std::to_string(maxRedirects) + ") redirects followed");
                url = winhttp::resolveLocation(*target, platform::toUtf8(*location));
                continue;
            }
        }

        const std::optional<std::int64_t> announced =
            carriesNoBody(status) ? std::optional<std::int64_t>(0) : contentLengthOf(request.get());
        if (lengthLimit && announced && *announced > *lengthLimit) {
            *overLimit = overLimitMessage(*lengthLimit);
            return failed(status, *overLimit);
        }
        std::vector<char> block(readBlockSize);
        std::int64_t received = 0;
        for (;;) {
            // Waits for data (up to the stall limit) and reads what is there,
            // so that a slow server's bytes count as soon as they arrive.
            DWORD available = 0;
            if (!::WinHttpQueryDataAvailable(request.get(), &available))
                return failed(status, systemMessage(::GetLastError()));
            if (available == 0)
                break;
            DWORD got = 0;
            if (!::WinHttpReadData(request.get(), block.data(), std::min(available, readBlockSize), &got))
                return failed(status, systemMessage(::GetLastError()));
            if (got == 0)
                break;
            received += got;
            if (!sink(block.data(), got))
                return failed(status, overLimit->empty() ? "The received data could not be written" : *overLimit);
            if (updateTransferProgress(progress, received, platform::wallClockMs()) == ProgressVerdict::Abort)
                return failed(status, "Nothing was received for more than " + std::to_string(progress.stallLimitMs)
                                          + " ms");
        }
        if (announced && received < *announced)
            return failed(status, "The connection closed with " + std::to_string(*announced - received)
                                      + " bytes remaining to read");
        return Completion{true, status, {}};
    }
}

TransferProgress startProgress(std::atomic<std::int64_t>* currentBytes, std::atomic<std::int64_t>* runningTotal,
                               const TransferOptions& options)
{
    return TransferProgress{currentBytes, runningTotal, 0, platform::wallClockMs(), options.stallLimitMs};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options)
{
    TransferResult result;
    if (!out) {
        result.failedLocally = true;
        return result;
    }
    out->clear();

    TransferProgress progress = startProgress(nullptr, nullptr, options);
    const std::size_t limit = options.maxDocumentBytes;
    std::string overLimit;
    auto sink = [&](const char* data, std::size_t size) {
        if (size > limit - out->size()) {
            overLimit = overLimitMessage(static_cast<std::int64_t>(limit));
            return false;
        }
        out->append(data, size);
        return true;
    };
    const Completion completion = perform(url, sink, progress, options, std::nullopt, &overLimit);
    if (completion.completed && completion.status == 200) {
        result.ok = true;
        return result;
    }
    reportTransferFailure(textTransferBoxTitle, url, completion.completed ? noErrorMessage : completion.message,
                          completion.status, nullptr);
    return result;
}

TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path, const DownloadRequest& request,
                                  const TransferOptions& options)
{
    TransferResult result;

    // Opening the file decides whether the destination is usable.
    createParentDirectories(path);
    OpenFile file(platform::openFile(path, "wb"));
    if (!file) {
        result.failedLocally = true;
        return result;
    }

    std::optional<bcrypt::Sha256Hasher> hasher;
    if (request.sha256)
        hasher.emplace();
    bool digestFailed = false;
    std::int64_t written = 0;
    std::string overLimit;
    auto sink = [&](const char* data, std::size_t size) {
        // A block that would take the file past the limit is not written at all.
        if (request.maxBytes >= 0 && static_cast<std::int64_t>(size) > request.maxBytes - written) {
            overLimit = overLimitMessage(request.maxBytes);
            return false;
        }
        const std::size_t put = std::fwrite(data, 1, size, file.get());
        written += static_cast<std::int64_t>(put);
        if (hasher && put > 0 && !hasher->update(data, put))
            digestFailed = true;
        return put == size;
    };

    TransferProgress progress = startProgress(request.currentBytes, request.runningTotal, options);
    const std::optional<std::int64_t> lengthLimit =
        request.maxBytes >= 0 ? std::optional<std::int64_t>(request.maxBytes) : std::nullopt;
    Completion completion = perform(url, sink, progress, options, lengthLimit, &overLimit);
    // The last block may still sit in the stream's buffer: a failure to write
    // it out is as much a write error as a short write during the transfer.
    if (std::fclose(file.release()) != 0 && completion.completed) {
        completion.completed = false;
        completion.message = "The received data could not be written";
    }

    if (!overLimit.empty()) {
        // Whatever it is, it is not the file that was listed.
        platform::removeFile(path);
        reportTransferFailure(fileTransferBoxTitle, url, overLimit, completion.status, request.boxGate);
        return result;
    }
    if (completion.completed && completion.status == 200) {
        result.ok = true;
        if (hasher && !digestFailed)
            if (auto digest = hasher->finish())
                result.sha256 = lowerHex(digest->data(), digest->size());
        return result;
    }
    reportTransferFailure(fileTransferBoxTitle, url, completion.completed ? noErrorMessage : completion.message,
                          completion.status, request.boxGate);
    return result;
}

void initTransfers()
{
    // WinHTTP needs no process-wide set-up.
}

} // namespace orvendal
