#pragma once
// The boxes of transfers that failed for good. Transfers only return their
// failure (transfer/http_transfer.h); the run decides here, in one place,
// which failure the player sees as a box, and in what order when transfers
// run at the same time. Any thread.

#include "transfer/http_transfer.h"

#include <string>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvendal {

inline constexpr const char* documentBoxTitle = "cURL error - getRemoteTextFile";
inline constexpr const char* downloadBoxTitle = "cURL error - downloadBinaryFile";

// The first line of a box, in the player's words: what happened and what to do.
inline constexpr const char* unreachableServerText =
    "The update server could not be reached. Check your internet connection and try again.";
inline constexpr const char* untrustedServerText =
    "The update server could not prove that it is the real one, so nothing was taken from it. "
    "Check that the computer's date and time are right, and try again later.";
inline constexpr const char* refusingServerText =
    "The update server did not send what the update needs. Try again later.";

// The box text of a failure on the way: the first line for its kind, a
// blank line, then the failure's text ("URL: ...").
std::string transferBoxText(const TransferResult& result);

// Lets exactly one of several failing transfers show its error box: the first
// failure that claims the gate shows the box, every later one writes the same
// text to the log only (platform::logLine). So a server that dies in the
// middle of an update shows one box, not one per file, and two boxes are
// never open at the same time. Any thread.
class FailureBoxGate {
public:
    // True for the first call only.
    bool claim() { return !claimed_.exchange(true); }

private:
    std::atomic<bool> claimed_{false};
};

// Keeps the failure boxes of transfers that run at the same time in the
// order they would have come one after the other: the boxes of step N
// (BoxTurn::order and step) show only once every earlier step has finished.
// A failure of a later step that comes first waits with its box on its own
// thread; nothing else waits. Any thread.
class BoxOrder {
public:
    // Step `step` is over: no box of it is to come.
    void finish(int step);
    // Blocks until every step before `step` is over.
    void awaitTurn(int step) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    std::vector<int> done_;
};

// Where a failure's box stands among the run's boxes. Both may be null: the
// box shows at once.
struct BoxTurn {
    FailureBoxGate* gate = nullptr;
    BoxOrder* order = nullptr;
    int step = 0;
    // No box and no log line at all: the caller says what the failure means
    // (a document that may be missing, a piece with another source).
    bool quiet = false;
};

// The turn of failures that show nothing.
inline constexpr BoxTurn noBox{nullptr, nullptr, 0, true};

// This transfer failed for good: shows its box (title by the operation,
// transferBoxText, an error icon) and blocks until it is closed; behind
// a gate another failure claimed first, logs the text instead. A success, a
// local failure, a stop and a quiet turn show nothing.
void showTransferFailure(const TransferResult& result, const BoxTurn& turn = {});

// Which failures of documents fetched at once show their boxes.
enum class FetchedBoxes {
    // As when each document is asked for only once the one before it has
    // arrived: the first failure in order, none after it.
    UpToFirstFailure,
    // As when each is asked for after the one before, whatever became of it:
    // every failure, in order.
    EveryFailure,
};

// The boxes of documents fetched at once (getRemoteTextFiles), in their
// order, as `boxes` says.
void showFetchFailures(const std::vector<TransferResult>& results, FetchedBoxes boxes, const BoxTurn& turn = {});

} // namespace orvendal
