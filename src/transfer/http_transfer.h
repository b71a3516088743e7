#pragma once
// HTTPS transfers on libcurl's easy interface. Both operations block and run
// on the patcher thread only; each creates and releases its own handle. On a
// network or HTTP failure they show an error box (platform/message_box.h)
// before returning false.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/build_settings.h"

namespace orvendal {

struct TransferOptions {
    // PEM certificates trusted in addition to the system store.
    std::string extraCaBundle;
    // A transfer that receives nothing new for longer than this fails.
    std::int64_t stallLimitMs = 60000;
    // Largest document getRemoteTextFile accepts.
    std::size_t maxDocumentBytes = orvendal::maxDocumentBytes;
};

// The progress record libcurl hands to the progress function.
struct TransferProgress {
    std::atomic<std::int32_t>* currentBytes = nullptr;
    std::atomic<std::int32_t>* runningTotal = nullptr;
    std::int32_t lastReceived = 0;
    std::int64_t lastActivityMs = 0;
    std::int64_t stallLimitMs = 60000;
};

// True when the last transfer of this thread failed before any network work
// because its destination was unusable.
bool lastTransferFailedLocally();

// Fetches `url` into `out` (emptied first, byte-exact). True only for a
// complete transfer with HTTP status 200; `out` may hold a partial body on failure.
bool getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options = {});

// Downloads `url` into the file `path` (missing directories created, file
// truncated). `currentBytes` receives the bytes of this transfer, `runningTotal`
// (may be null) grows by the same amounts. True only for status 200 with the
// whole body written; a partial file stays on failure.
bool downloadBinaryFile(const std::string& url, std::wstring_view path, std::atomic<std::int32_t>* currentBytes,
                        std::atomic<std::int32_t>* runningTotal, const TransferOptions& options = {});

// Initialises libcurl for the process; call once before the first transfer.
void initTransfers();

} // namespace orvendal
