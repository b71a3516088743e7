#include "transfer/http_transfer.h"

#include "transfer/transfer_failure.h"

namespace orvendal {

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
    if (progress.runningTotal && increment != 0)
        addClamped(*progress.runningTotal, increment);
    return ProgressVerdict::Continue;
}

} // namespace orvendal
