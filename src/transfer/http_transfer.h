#pragma once
// HTTPS transfers. Both operations block the calling thread until the
// transfer has ended. They may run on several threads at once (the file
// update downloads several files concurrently); each call creates and
// releases its own requests, and nothing but a TransferSession (below) and a
// download's resumable copy carries anything from one call to the next.
//
// One transfer is up to `TransferOptions::attempts` requests. A failure that
// may pass (no connection, a connection reset, a time-out or stall, a host
// name that does not resolve, a TLS read error, a body cut short, HTTP 408,
// 429, 500, 502, 503 or 504) is tried again after 1 s, doubling up to 30 s
// (a Retry-After of up to 60 s from the server counts instead); a download
// continues from what arrived (Range with If-Range) where the server
// allows. While the server cannot be reached at all (no connection, a
// reset, a time-out or silence before any answer, no such host: kinds
// Unreachable and TimedOut with status 0) the transfer waits for it
// instead: it tries again the same way for up to
// `TransferOptions::connectionWaitMs` from the first such failure in a row,
// and these tries use up none of the attempts, which count every other
// failure that may pass (a body cut short among them: that server was
// reached). A request that got an answer starts a later wait afresh. Refusals are final at once: a certificate, a redirect to http, a
// body over its limit, any other status.
//
// A transfer shows nothing: its failure comes back as a value on its
// TransferResult (what kind of failure, the message, the URL, the status),
// and the layer above decides what the player sees. The failure's text is
//   "URL: " + url + "\n\ncURL: " + the transfer's message + "\nHTTP: " + status
// where the status is 0 when no response arrived and the message is
// "No error" when the transfer itself worked but the status was not 200.
// On Windows "WinHTTP: " takes the place of "cURL: ", and the message is
// the system's for the code, with the code (systemMessage).
//
// Every request names the launcher, its version and the system in its
// User-Agent. Only https is spoken, also for redirects (at most 10 are
// followed). HTTP/2 is used when the server offers it, and then the
// transfers of one session share one connection. Server certificates
// are checked against the system's trust anchors plus the deployment's extra
// CA bundle; verification is never switched off.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/build_settings.h"
#include "transfer/request_slots.h"
#include "transfer/transfer_pace.h"

namespace orvendal {

// Keeps connections, TLS sessions and host lookups alive from one transfer to
// the next, so that a run pays for a connection and a TLS handshake once
// instead of once per file. One per patcher run; destroying it closes its
// connections. Any number of threads may transfer through one session at
// once: with a server that offers HTTP/2 their requests are streams of one
// connection, up to transferStreams at a time; otherwise up to
// pooledConnections requests run at once, each on a connection of its own.
// Requests beyond that wait for their turn (RequestSlots). It must outlive
// every transfer that uses it. Transfers that share a session must use the
// same extraCaBundle.
class TransferSession {
public:
    TransferSession();
    ~TransferSession();
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // Closes every pooled connection now; later transfers open new ones. Only
    // while no transfer uses the session.
    void closeConnections();

    // What the backend pools; defined by the implementation.
    struct Pool;
    Pool& pool() { return *pool_; }

    // The turns of the session's requests.
    RequestSlots& requests() { return requests_; }

private:
    std::unique_ptr<Pool> pool_;
    RequestSlots requests_;
};

struct TransferOptions {
    // PEM certificates trusted in addition to the system store. A bundle in
    // which no certificate can be read makes every TLS transfer fail.
    std::string extraCaBundle;
    // A request that receives nothing new for longer than this fails (and may
    // be tried again).
    std::int64_t stallLimitMs = 60000;
    // Largest document getRemoteTextFile accepts; a longer body fails the
    // transfer like any other transfer error.
    std::size_t maxDocumentBytes = orvendal::maxDocumentBytes;
    // Requests one transfer may make; 1 fails at the first failure.
    int attempts = transferAttempts;
    // How long the transfer waits for a server it cannot reach (above); 0:
    // those failures count as attempts like any other that may pass.
    std::int64_t connectionWaitMs = orvendal::connectionWaitMs;
    // Wait before the second request; it doubles for each further one, up to 30 s.
    std::int64_t firstRetryDelayMs = 1000;
    // Connections to reuse; null: the transfer opens and closes its own.
    TransferSession* session = nullptr;
    // Set (by any thread) to end every transfer at once, between requests
    // too: no further attempt, a download's copy kept for a resume.
    const std::atomic<bool>* stop = nullptr;
    // Milliseconds of a monotonic clock, for stalls and the rate limit;
    // empty: the system's.
    std::function<std::int64_t()> clock;
    // Pause and rate limit shared by every transfer of a run (may be null:
    // neither). A pause ends requests within about a second and holds every
    // transfer, between requests too, without counting an attempt or a
    // stall; on resume a download asks for the rest.
    TransferPace* pace = nullptr;
};

// What became of a transfer that did not succeed.
enum class TransferFailureKind {
    None,         // it succeeded
    Unreachable,  // no connection: refused, reset, closed early, no such host
    TimedOut,     // a time-out, or nothing received for longer than the stall limit
    Tls,          // the TLS handshake failed or the server's certificate was refused
    HttpStatus,   // a response other than 200 (206 continuing a copy) arrived
    OverLimit,    // the body was longer than allowed
    Refused,      // the request itself cannot succeed: a redirect to http, a loop, a bad URL
    Local,        // on this computer: the destination could not be opened or written
    Stopped,      // by TransferOptions::stop
};

// Which operation a result comes from.
enum class TransferOperation { Document, Download };

// What a transfer reports back. Tests true only for success.
struct TransferResult {
    bool ok = false;
    TransferOperation operation = TransferOperation::Document;
    // Why it failed; None for success.
    TransferFailureKind kind = TransferFailureKind::None;
    // The URL asked for, and with a failure on the server's side or on the
    // way the transfer's message and the last status (0: no response).
    std::string url;
    std::string message;
    long status = 0;
    // The transfer failed on this computer (kind Local): its destination
    // could not be opened (before any network work) or written (a full
    // disk); `localProblem` says what failed.
    bool failedLocally = false;
    std::string localProblem;
    // Among those: the disk (or the user's quota) is full.
    bool outOfSpace = false;
    // Ended by TransferOptions::stop (kind Stopped).
    bool stopped = false;
    // Failed on the server's side or on the way: the failure's text (above);
    // empty otherwise.
    std::string failure;
    // With TransferRequest::sha256 and success: the SHA-256 of the body,
    // 64 lower-case hex digits, computed while it arrived. Empty otherwise
    // (also when the digest could not be computed).
    std::string sha256;
    // With success: the length of the whole body.
    std::int64_t bodyBytes = 0;

    explicit operator bool() const { return ok; }
};

// How a transfer handles its body besides the URL and where it goes.
// A download whose listed size (TransferRequest::maxBytes) is below this
// keeps no record for a later transfer: writing and removing one costs every
// such download more than fetching it again costs the rare interrupted run.
inline constexpr std::int64_t smallestKeptBody = 1024 * 1024;

// Sees a download's body while it is written to its copy
// (TransferRequest::observer), for work that need not wait for the copy to
// be read back. What it sees is unverified until the transfer ends well.
// Called on the transfer's thread; it cannot fail the transfer.
class BodyObserver {
public:
    virtual ~BodyObserver() = default;
    // `size` bytes at `offset` of the body were written to the copy. Offset 0
    // starts the body again after a restart; a first offset above 0 means
    // the copy continues bytes that an earlier transfer kept.
    virtual void bodyBytes(std::int64_t offset, const char* data, std::size_t size) = 0;
    // Once a write of the observer's own has failed: its errno (ENOSPC: the
    // disk is full); 0 before. A download into the observer alone
    // (downloadToObserver) then ends as a local failure. Any thread.
    virtual int writeError() const { return 0; }
};

struct TransferRequest {
    // Receives the bytes of the body accepted so far (may be null). A
    // download that resumes starts at the bytes it kept.
    std::atomic<std::int64_t>* currentBytes = nullptr;
    // Grows by the same amounts and shrinks by what a restart drops (may be
    // null; shared by concurrent transfers).
    std::atomic<std::int64_t>* runningTotal = nullptr;
    // A body longer than this fails the transfer (OverLimit, no further attempt)
    // as soon as it is announced or the accepted bytes would exceed it;
    // nothing beyond it is accepted and a download's file is removed. It is
    // the limit of the body asked for: an error page (any other status)
    // fails by its status, whatever its length; a document keeps the page
    // up to the limit.
    // Negative: no limit (a document's limit is TransferOptions::maxDocumentBytes).
    std::int64_t maxBytes = -1;
    // Compute the SHA-256 of the body while it arrives (TransferResult::sha256).
    bool sha256 = false;
    // Downloads: keep a copy that did not finish for a later transfer of the
    // same body, which asks only for the rest. The key names the body (its
    // published SHA-256): a copy kept under another key is never continued,
    // and a continued copy whose digest does not equal the key is fetched
    // once more from the start. A body that maxBytes puts below
    // smallestKeptBody is continued only within this transfer: its copy gets
    // no record. Empty: every download starts from byte 0.
    std::string resumeKey;
    // While the transfer waits to try again: the seconds left, rounded up,
    // negative while it waits for a server it cannot reach (-8: the next
    // try in 8 s); 0 otherwise (may be null).
    std::atomic<std::int32_t>* retryInSeconds = nullptr;
    // Documents: ask caches on the way for a fresh copy (Cache-Control: no-cache).
    bool noCache = false;
    // Receives the Cache-Control header of the last response (empty when it
    // had none), for a check of what caches on the way are told (may be null).
    std::string* cacheControl = nullptr;
    // Downloads: shown the body while it is written (may be null).
    BodyObserver* observer = nullptr;
};

// The old name, from when only downloads had a request.
using DownloadRequest = TransferRequest;

// Fetches `url` into `out` (emptied first, byte-exact, NUL bytes included).
// ok only for a complete transfer with HTTP status 200. On failure `out`
// holds whatever part of the last response's body arrived (an error page,
// say); a null `out` fails locally.
TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options = {});
TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferRequest& request,
                                 const TransferOptions& options = {});

// One document of several fetched at once (getRemoteTextFiles).
struct DocumentFetch {
    std::string url;
    std::string* out = nullptr;
    TransferRequest request = {};
};

// Fetches every document at once, each as getRemoteTextFile would, on a
// thread each (the first on the calling thread), and returns their results
// in order once all have ended. Documents that do not depend on each other
// so cost one round trip together.
std::vector<TransferResult> getRemoteTextFiles(const std::vector<DocumentFetch>& fetches,
                                               const TransferOptions& options = {});

// Downloads `url` into the file `path` (missing directories created),
// streaming block by block; memory use does not grow with the size of the
// body. The file is truncated unless `request.resumeKey` lets a kept copy be
// continued; a resumable copy keeps a small record beside it
// (resumeRecordName). ok only for status 200 (or 206 continuing the copy)
// with the whole body written and the file closed cleanly. A destination
// that cannot be opened or written fails locally (a copy that
// could not be written is removed, except one with its record that a full
// disk cut short: what reached the disk stays for a later transfer to
// continue); on other failures what arrived stays on disk, except when the
// body exceeded `request.maxBytes`.
TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path, const TransferRequest& request,
                                  const TransferOptions& options = {});

// Downloads `url` into `request.observer` alone: no file here holds the body,
// so none is kept for a later transfer (`request.resumeKey` is not used).
// A request cut short is continued by the next one (Range with If-Range)
// where the server allows, and a body that starts again is shown again from
// offset 0. ok as downloadBinaryFile; fails locally once the
// observer's own write failed (BodyObserver::writeError).
TransferResult downloadToObserver(const std::string& url, const TransferRequest& request,
                                  const TransferOptions& options = {});

// The same with only the two counters (neither is reset here).
inline TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path,
                                         std::atomic<std::int64_t>* currentBytes,
                                         std::atomic<std::int64_t>* runningTotal, const TransferOptions& options = {})
{
    TransferRequest request;
    request.currentBytes = currentBytes;
    request.runningTotal = runningTotal;
    return downloadBinaryFile(url, path, request, options);
}

// The record beside a resumable copy at `path`.
std::wstring resumeRecordName(std::wstring_view path);

// How many bytes of the copy at `path` a download under `resumeKey` would
// continue rather than fetch (TransferRequest::resumeKey): the copy's length
// when its record is whole and names that key and the copy is shorter than
// `maxBytes` (negative: no limit); 0 otherwise. Reads only the record and
// the copy's length. Any thread.
std::int64_t keptCopyLength(std::wstring_view path, std::string_view resumeKey, std::int64_t maxBytes);

// The wait before attempt `attempt` + 1 (attempt counts from 1): a
// Retry-After of up to 60 s when the server gave one (seconds or an HTTP
// date, read against `wallClockSeconds`), otherwise `firstDelayMs` doubled
// for each earlier retry, at most 30 s. Pure; any thread.
std::int64_t retryDelayMs(int attempt, std::int64_t firstDelayMs, const std::string* retryAfter,
                          std::int64_t wallClockSeconds);

// Initialises the transfer library for the process. Call before the first
// transfer; later calls do nothing. Thread-safe.
void initTransfers();

} // namespace orvendal
