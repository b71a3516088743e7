#pragma once
// HTTPS transfers. Both operations block the calling thread until the
// transfer has ended. They may run on several threads at once (the file
// update downloads several files concurrently); each call creates and
// releases its own request, and nothing but a TransferSession (below) carries
// anything from one call to the next.
//
// On a network or HTTP failure they show an error box
// (platform::showMessageBox, icon Error) before returning; the box text is
//   "URL: " + url + "\n\ncURL: " + the transfer's message + "\nHTTP: " + status
// where the status is 0 when no response arrived and the message is
// "No error" when the transfer itself worked but the status was not 200. The
// box blocks only the thread whose transfer failed.
//
// Only https is spoken, also for redirects (at most 10 are followed). HTTP/2
// is used when the server offers it. Server certificates are checked against
// the system's trust anchors plus the deployment's extra CA bundle;
// verification is never switched off.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "settings/build_settings.h"

namespace orvendal {

// Keeps connections, TLS sessions and host lookups alive from one transfer to
// the next, so that a run pays for a connection and a TLS handshake once
// instead of once per file. One per patcher run; destroying it closes its
// connections. Any number of threads may transfer through one session at
// once (each transfer then has a connection to itself). It must outlive every
// transfer that uses it. Transfers that share a session must use the same
// extraCaBundle.
class TransferSession {
public:
    TransferSession();
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // What the backend pools; defined by the implementation.
    struct Pool;
    Pool& pool() { return *pool_; }

private:
    std::unique_ptr<Pool> pool_;
};

struct TransferOptions {
    // PEM certificates trusted in addition to the system store. A bundle in
    // which no certificate can be read makes every TLS transfer fail.
    std::string extraCaBundle;
    // A transfer that receives nothing new for longer than this fails.
    std::int64_t stallLimitMs = 60000;
    // Largest document getRemoteTextFile accepts; a longer body fails the
    // transfer like any other transfer error.
    std::size_t maxDocumentBytes = orvendal::maxDocumentBytes;
    // Connections to reuse; null: the transfer opens and closes its own.
    TransferSession* session = nullptr;
};

// Lets exactly one of several failing transfers show its error box: the first
// failure that claims the gate shows the box, every later one writes the same
// text to the log only (platform::logLine) and returns at once. So a server
// that dies in the middle of an update shows one box, not one per file, and
// two boxes are never open at the same time. Any thread.
class FailureBoxGate {
public:
    // True for the first call only.
    bool claim() { return !claimed_.exchange(true); }

private:
    std::atomic<bool> claimed_{false};
};

// What a transfer reports back. Tests true only for success.
struct TransferResult {
    bool ok = false;
    // The transfer failed before any network work because its destination
    // was unusable (no output buffer, output file not openable); no box was
    // shown then. False in every other case, success included.
    bool failedLocally = false;
    // With DownloadRequest::sha256 and success: the SHA-256 of the body as
    // written to the file, 64 lower-case hex digits, computed while it
    // arrived. Empty otherwise (also when the digest could not be computed).
    std::string sha256;

    explicit operator bool() const { return ok; }
};

// How downloadBinaryFile handles one download besides the URL and the path.
struct DownloadRequest {
    // Receives the bytes received so far in this transfer (may be null).
    std::atomic<std::int64_t>* currentBytes = nullptr;
    // Grows by the same amounts (may be null; shared by concurrent transfers).
    std::atomic<std::int64_t>* runningTotal = nullptr;
    // A body longer than this fails the transfer as soon as the received bytes
    // exceed it (an error box like any transfer error); nothing beyond the
    // limit is written and the partly written file is removed. Negative: no limit.
    std::int64_t maxBytes = -1;
    // Compute the SHA-256 of the body while it is written (TransferResult::sha256).
    bool sha256 = false;
    // Null: a failure shows its box. Otherwise the box only when the gate is claimed.
    FailureBoxGate* boxGate = nullptr;
};

// The progress record the progress function works on, one per transfer.
struct TransferProgress {
    std::atomic<std::int64_t>* currentBytes = nullptr; // may be null
    std::atomic<std::int64_t>* runningTotal = nullptr; // may be null
    std::int64_t lastReceived = 0;                     // received count at the previous call
    std::int64_t lastActivityMs = 0;                   // wall clock of the last growth (or of the set-up)
    std::int64_t stallLimitMs = 60000;
};

enum class ProgressVerdict { Continue, Abort };

// One call of the progress function at wall-clock time `nowMs` with the
// transfer's downloaded byte count. Abort when nothing new has arrived for
// longer than `stallLimitMs` (counted from the set-up or the last growth); the
// counters are left alone then. Otherwise the count is stored in
// `currentBytes` and its change, which is negative when counting starts again
// for a redirected request, is added to `runningTotal`. Any thread;
// concurrent transfers may share `runningTotal`.
ProgressVerdict updateTransferProgress(TransferProgress& progress, std::int64_t downloadedBytes, std::int64_t nowMs);

// Fetches `url` into `out` (emptied first, byte-exact, NUL bytes included).
// ok only for a complete transfer with HTTP status 200. On failure `out`
// holds whatever part of the body arrived (an error page, say); a null `out`
// fails locally without a box.
TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options = {});

// Downloads `url` into the file `path` (missing directories created, file
// truncated), streaming block by block; memory use does not grow with the
// size of the body. ok only for status 200 with the whole body written and
// the file closed cleanly. A destination that cannot be opened fails locally
// without a box; on other failures a partial file stays on disk, except when
// the body exceeded `request.maxBytes`.
TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path, const DownloadRequest& request,
                                  const TransferOptions& options = {});

// The same with only the two counters (neither is reset here).
inline TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path,
                                         std::atomic<std::int64_t>* currentBytes,
                                         std::atomic<std::int64_t>* runningTotal, const TransferOptions& options = {})
{
    DownloadRequest request;
    request.currentBytes = currentBytes;
    request.runningTotal = runningTotal;
    return downloadBinaryFile(url, path, request, options);
}

// Initialises the transfer library for the process. Call before the first
// transfer; later calls do nothing. Thread-safe.
void initTransfers();

} // namespace orvendal
