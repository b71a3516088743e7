#pragma once
// HTTPS transfers on libcurl's easy interface. Both operations block and run
// on the patcher thread (tests run them on several threads at once); each
// creates and releases its own handle, so nothing survives between calls.
// On a network or HTTP failure they show an error box
// (platform::showMessageBox, icon Error) before returning false; the box text is
//   "URL: " + url + "\n\ncURL: " + libcurl's message + "\nHTTP: " + status
// where the status is 0 when no response arrived and libcurl's message is
// "No error" when the transfer itself worked but the status was not 200.
//
// Only https is spoken, also for redirects (at most 10 are followed). Server
// certificates are checked against the system store plus the deployment's
// extra CA bundle; verification is never switched off.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/build_settings.h"

namespace orvendal {

struct TransferOptions {
    // PEM certificates trusted in addition to the system store. A bundle in
    // which no certificate can be read makes every TLS transfer fail.
    std::string extraCaBundle;
    // A transfer that receives nothing new for longer than this fails.
    std::int64_t stallLimitMs = 60000;
    // Largest document getRemoteTextFile accepts; a longer body fails the
    // transfer like any other transfer error.
    std::size_t maxDocumentBytes = orvendal::maxDocumentBytes;
};

// The progress record libcurl hands to the progress function, one per transfer.
struct TransferProgress {
    std::atomic<std::int32_t>* currentBytes = nullptr; // may be null
    std::atomic<std::int32_t>* runningTotal = nullptr; // may be null
    std::int32_t lastReceived = 0;                     // received count at the previous call
    std::int64_t lastActivityMs = 0;                   // wall clock of the last growth (or of the set-up)
    std::int64_t stallLimitMs = 60000;
};

enum class ProgressVerdict { Continue, Abort };

// One call of the progress function at wall-clock time `nowMs` with libcurl's
// downloaded byte count. Abort when nothing new has arrived for longer than
// `stallLimitMs` (counted from the set-up or the last growth); the counters
// are left alone then. Otherwise the count, truncated to 32 bits, is stored in
// `currentBytes` and its change, which is negative when libcurl starts
// counting again for a redirected request, is added to `runningTotal`.
ProgressVerdict updateTransferProgress(TransferProgress& progress, std::int64_t downloadedBytes, std::int64_t nowMs);

// True when the last transfer of the calling thread failed before any network
// work because its destination was unusable (no output buffer, output file
// not openable). Every transfer sets it, success included.
bool lastTransferFailedLocally();

// Fetches `url` into `out` (emptied first, byte-exact, NUL bytes included).
// True only for a complete transfer with HTTP status 200. On failure `out`
// holds whatever part of the body arrived (an error page, say); a null `out`
// gives false without a box.
bool getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options = {});

// Downloads `url` into the file `path` (missing directories created, file
// truncated), streaming block by block. `currentBytes` (may be null) receives
// the bytes of this transfer, `runningTotal` (may be null) grows by the same
// amounts; neither is reset here. True only for status 200 with the whole body
// written and the file closed cleanly. A destination that cannot be opened
// gives false without a box; a partial file stays on disk on other failures.
bool downloadBinaryFile(const std::string& url, std::wstring_view path, std::atomic<std::int32_t>* currentBytes,
                        std::atomic<std::int32_t>* runningTotal, const TransferOptions& options = {});

// Initialises libcurl for the process (CURL_GLOBAL_ALL). Call before the first
// transfer; later calls do nothing. Thread-safe.
void initTransfers();

} // namespace orvendal
