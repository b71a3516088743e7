#include "transfer/http_transfer.h"

#include "settings/paths.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "transfer/trust_store.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

namespace orvendal {
namespace {

// Only the patcher thread reads it in the product; tests transfer on several
// threads at once, each with its own answer.
thread_local bool failedLocally = false;

constexpr long maxRedirects = 10;

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

using ErrorBuffer = std::array<char, CURL_ERROR_SIZE>;

struct MemorySink {
    std::string* out;
    std::size_t limit;
};

std::size_t writeToMemory(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    std::size_t bytes = size * count;
    // Returning less than offered makes libcurl fail with CURLE_WRITE_ERROR.
    if (bytes > sink->limit - sink->out->size())
        return 0;
    sink->out->append(data, bytes);
    return bytes;
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user));
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    auto* progress = static_cast<TransferProgress*>(user);
    return updateTransferProgress(*progress, downloaded, platform::wallClockMs()) == ProgressVerdict::Abort ? 1 : 0;
}

// Gives the connection the shared store of trusted certificates: the
// system bundle libcurl would have loaded plus the deployment's extras.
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

// The options every transfer shares, in a fixed order: the body sink and its
// data, progress, error buffer, certificate store, then the limits on where
// the transfer may go.
void setTransferOptions(CURL* handle, const std::string& url, curl_write_callback sink, void* sinkData,
                        TransferProgress& progress, ErrorBuffer& errorBuffer, const TransferOptions& options)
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
    // system bundle anyway and ignores this flag outside Windows.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // A redirect must not lead to plain http or anywhere else than https, nor
    // go round in circles.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    // libcurl would parse the whole system bundle for every connection; the
    // shared store holds the same certificates, parsed once.
    char* systemBundle = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CAINFO, &systemBundle);
    X509_STORE* store = sharedTrustStore(systemBundle ? systemBundle : "", options.extraCaBundle);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, store ? &installTrustStore : &refuseUnreadableBundle);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, store);
}

TransferProgress startProgress(std::atomic<std::int32_t>* currentBytes, std::atomic<std::int32_t>* runningTotal,
                               const TransferOptions& options)
{
    return TransferProgress{currentBytes, runningTotal, 0, platform::wallClockMs(), options.stallLimitMs};
}

struct TransferResult {
    CURLcode code;
    long status; // 0 when no response arrived
};

TransferResult performTransfer(CURL* handle)
{
    TransferResult result{curl_easy_perform(handle), 0};
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

void showFailureBox(const char* title, const std::string& url, TransferResult result, const ErrorBuffer& errorBuffer)
{
    std::string text = "URL: " + url + "\n\ncURL: ";
    text += errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(result.code);
    text += "\nHTTP: " + std::to_string(result.status);
    platform::showMessageBox(title, text, platform::MessageBoxIcon::Error);
}

EasyHandle createHandle()
{
    EasyHandle handle(curl_easy_init());
    if (!handle)
        platform::showMessageBox("cURL error", "curl_easy_init failed", platform::MessageBoxIcon::Error);
    return handle;
}

} // namespace

ProgressVerdict updateTransferProgress(TransferProgress& progress, std::int64_t downloadedBytes, std::int64_t nowMs)
{
    // 32-bit arithmetic throughout, done unsigned so that wrapping is defined.
    auto received = static_cast<std::int32_t>(static_cast<std::uint32_t>(downloadedBytes));
    auto increment = static_cast<std::int32_t>(static_cast<std::uint32_t>(received) -
                                               static_cast<std::uint32_t>(progress.lastReceived));
    if (increment > 0)
        progress.lastActivityMs = nowMs;
    if (nowMs - progress.lastActivityMs > progress.stallLimitMs)
        return ProgressVerdict::Abort;
    progress.lastReceived = received;
    if (progress.currentBytes)
        progress.currentBytes->store(received);
    if (progress.runningTotal)
        progress.runningTotal->fetch_add(increment);
    return ProgressVerdict::Continue;
}

bool lastTransferFailedLocally()
{
    return failedLocally;
}

bool getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options)
{
    if (!out) {
        failedLocally = true;
        return false;
    }
    out->clear();
    failedLocally = false;

    EasyHandle handle = createHandle();
    if (!handle)
        return false;

    TransferProgress progress = startProgress(nullptr, nullptr, options);
    ErrorBuffer errorBuffer{};
    MemorySink sink{out, options.maxDocumentBytes};
    setTransferOptions(handle.get(), url, &writeToMemory, &sink, progress, errorBuffer, options);

    TransferResult result = performTransfer(handle.get());
    if (result.code == CURLE_OK && result.status == 200)
        return true;
    showFailureBox("cURL error - getRemoteTextFile", url, result, errorBuffer);
    return false;
}

bool downloadBinaryFile(const std::string& url, std::wstring_view path, std::atomic<std::int32_t>* currentBytes,
                        std::atomic<std::int32_t>* runningTotal, const TransferOptions& options)
{
    failedLocally = false;
    EasyHandle handle = createHandle();
    if (!handle)
        return false;

    // Opening the file decides whether the destination is usable.
    createParentDirectories(path);
    OpenFile file(platform::openFile(path, "wb"));
    if (!file) {
        failedLocally = true;
        return false;
    }

    TransferProgress progress = startProgress(currentBytes, runningTotal, options);
    ErrorBuffer errorBuffer{};
    setTransferOptions(handle.get(), url, &writeToFile, file.get(), progress, errorBuffer, options);

    TransferResult result = performTransfer(handle.get());
    // The last block may still sit in the stream's buffer: a failure to write
    // it out is as much a write error as a short write during the transfer.
    if (std::fclose(file.release()) != 0 && result.code == CURLE_OK)
        result.code = CURLE_WRITE_ERROR;
    if (result.code == CURLE_OK && result.status == 200)
        return true;
    showFailureBox("cURL error - downloadBinaryFile", url, result, errorBuffer);
    return false;
}

void initTransfers()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace orvendal
