/*
 * Turns each byte count reported for a download into a stall decision and updates of the shared
 * counters.
 */
#include "transfer/http_transfer.h"

#include "transfer/transfer_failure.h"

namespace orvendal {

ProgressVerdict updateTransferProgress(TransferProgress& progress, std::int64_t downloadedBytes, std::int64_t nowMs)
{
    const std::int64_t received = downloadedBytes;
    const std::int64_t increment = received - progress.lastReceived;
    if (increment > 0)
        progress.lastActivityMs = nowMs;
    if (nowMs - progress.lastActivityMs > progress.stallLimitMs)
        return ProgressVerdict::Abort;
    progress.lastReceived = received;
    if (progress.currentBytes)
        progress.currentBytes->store(received);
    // The increment is negative when the count falls back: going from 500 to 200 takes 300 off the
    // total.
    if (progress.runningTotal && increment != 0)
        progress.runningTotal->fetch_add(increment);
    return ProgressVerdict::Continue;
}

} // namespace orvendal
