/*
 * Takes a failed transfer from its result to the player: kinds that deserve no box drop out first,
 * then the box waits for its step's turn, then it claims the gate, and only then is it shown or
 * logged. BoxOrder holds back a later step until each earlier one has called finish, so a step
 * that ends without failure must report too.
 */
#include "patcher/transfer_boxes.h"

#include "platform/log.h"
#include "platform/message_box.h"

#include <algorithm>

namespace orvendal {

void BoxOrder::finish(int step)
{
    {
        std::lock_guard lock(mutex_);
        done_.push_back(step);
    }
    // Waiters for different steps share this condition, so waking just one could pick a thread
    // whose turn has not come.
    finished_.notify_all();
}

void BoxOrder::awaitTurn(int step) const
{
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] {
        // Step 2 needs both 0 and 1 in done_, in whatever order they finished; step 0 never waits.
        for (int earlier = 0; earlier < step; ++earlier)
            if (std::find(done_.begin(), done_.end(), earlier) == done_.end())
                return false;
        return true;
    });
}

std::string transferBoxText(const TransferResult& result)
{
    const char* first = refusingServerText;
    if (result.kind == TransferFailureKind::Unreachable || result.kind == TransferFailureKind::TimedOut)
        first = unreachableServerText;
    else if (result.kind == TransferFailureKind::Tls)
        first = untrustedServerText;
    return std::string(first) + "\n\n" + result.failure;
}

void showTransferFailure(const TransferResult& result, const BoxTurn& turn)
{
    if (turn.quiet || result.ok || result.failure.empty() || result.kind == TransferFailureKind::Local ||
        result.kind == TransferFailureKind::Stopped)
        return;
    // Waiting comes before the claim, so the gate goes to the earliest step and not to the fastest
    // thread.
    if (turn.order)
        turn.order->awaitTurn(turn.step);
    const char* title = result.operation == TransferOperation::Download ? downloadBoxTitle : documentBoxTitle;
    if (turn.gate && !turn.gate->claim()) {
        platform::logLine(std::string(title) + " (box not shown, an earlier failure showed one): " + transferBoxText(result));
        return;
    }
    platform::showMessageBox(title, transferBoxText(result), platform::MessageBoxIcon::Error);
}

void showFetchFailures(const std::vector<TransferResult>& results, FetchedBoxes boxes, const BoxTurn& turn)
{
    for (const TransferResult& result : results) {
        if (result)
            continue;
        showTransferFailure(result, turn);
        if (boxes == FetchedBoxes::UpToFirstFailure)
            break;
    }
}

} // namespace orvendal
