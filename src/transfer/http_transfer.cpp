// The transfer policy, the same on every system: what a transfer accepts,
// counts and keeps, when it gives up, tries again or continues, and what
// failure it returns. The backends (http_backend.h) only perform single
// requests; where the body goes is a BodySink's (body_sink.h), what headers
// say is http_headers.h's, the record of a copy to continue resume_record.h's.

#include "transfer/http_transfer.h"

#include "settings/user_agent.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "transfer/body_sink.h"
#include "transfer/http_backend.h"
#include "transfer/http_headers.h"
#include "transfer/resume_record.h"
#include "transfer/sha256_stream.h"
#include "transfer/transfer_failure.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace orvendal {

namespace {

using backend::Headers;
using backend::RequestEnd;

constexpr std::int64_t longestRetryDelayMs = 30000;
constexpr std::int64_t longestRetryAfterMs = 60000;
constexpr std::int64_t waitSliceMs = 100;

// A failure that says the server cannot be reached at all.
bool isConnectionLoss(TransferFailureKind kind)
{
    return kind == TransferFailureKind::Unreachable || kind == TransferFailureKind::TimedOut;
}

bool isPassingStatus(long status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

std::int64_t wallClockSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool isOutOfSpace(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

// What a local write failure means to the player.
std::string writeProblem(int error, const std::string& where)
{
    if (isOutOfSpace(error))
        return "Not enough disk space to write " + where;
    return "Could not write " + where + ": " + std::strerror(error);
}

// A request's slot among those its session lets run at once (none without
// a session, whose requests have connections of their own).
class RequestTurn {
public:
    explicit RequestTurn(TransferSession* session) : slots_(session ? &session->requests() : nullptr) {}
    ~RequestTurn() { release(); }
    RequestTurn(const RequestTurn&) = delete;
    RequestTurn& operator=(const RequestTurn&) = delete;

    // Waits for the slot; false when stopped first.
    bool take(const std::atomic<bool>* stop)
    {
        held_ = !slots_ || slots_->acquire(stop);
        return held_;
    }
    void release()
    {
        if (held_ && slots_)
            slots_->release();
        held_ = false;
    }

private:
    RequestSlots* slots_;
    bool held_ = false;
};

// Why one attempt ended.
enum class Verdict {
    Success,
    Stopped,     // TransferOptions::stop
    Paused,      // TransferOptions::pace: go on from the same byte once resumed
    Local,       // the body could not be written here
    OverLimit,   // refused: longer than allowed
    RangeLost,   // the server does not continue this copy: start from 0 now
    Passing,     // may pass: try again
    Final,       // refused: no further attempt
};

// What an attempt's failure was.
struct Failure {
    TransferFailureKind kind = TransferFailureKind::Unreachable;
    std::string message;
    long status = 0;
};

// One transfer: its body's destination and everything it has accepted so far.
class Transfer final : public backend::ResponseSink {
public:
    Transfer(std::string url, const TransferRequest& request, const TransferOptions& options)
        : url_(std::move(url)), request_(request), options_(options)
    {
    }

    // Memory: the body goes to `out`, limited to `limit` bytes.
    void intoMemory(std::string& out, std::int64_t limit)
    {
        sink_ = std::make_unique<MemorySink>(out);
        limit_ = limit;
    }

    // A file: opens it, continuing a resumable copy under the request's key.
    // False when it cannot be opened (nothing has been sent then).
    bool intoFile(std::wstring path)
    {
        auto file = std::make_unique<FileSink>(std::move(path), request_.observer);
        file_ = file.get();
        sink_ = std::move(file);
        limit_ = request_.maxBytes;
        if (keepsRecord()) {
            std::optional<ResumeRecord> record = readResumeRecord(file_->path());
            if (record && record->key == request_.resumeKey && continueCopy(record->validator))
                return true;
        }
        // The copy starts again: a record an earlier transfer left would
        // vouch for bytes that are no longer there.
        orvendal::forgetResumeRecord(file_->path());
        if (!file_->open())
            return false;
        restartDigest();
        return true;
    }

    // The observer alone: nothing is written here.
    void intoObserver(BodyObserver& observer)
    {
        sink_ = std::make_unique<ObserverSink>(observer);
        limit_ = request_.maxBytes;
        restartDigest();
    }

    // Makes the transfer's requests until one succeeds or the failure is
    // for good; the result says which.
    TransferResult fetch(TransferOperation operation)
    {
        TransferResult result;
        result.operation = operation;
        result.url = url_;
        publish(held_);
        bool freeRestart = true; // one restart from byte 0 costs no attempt
        Failure last;
        // Since when, on the monotonic clock, the server cannot be reached,
        // and how often it was tried again since.
        std::optional<std::int64_t> lostSince;
        int lostTries = 0;
        for (int attempt = 1;;) {
            std::optional<std::string> retryAfter;
            const Verdict verdict = attemptOnce(last, retryAfter);
            switch (verdict) {
            case Verdict::Success:
                if (resumed_ && !request_.resumeKey.empty() && digestHex_ != request_.resumeKey && freeRestart) {
                    // The kept part was not what the key promised: once more, whole.
                    platform::logLine("A continued download did not verify, fetching it whole: " + url_);
                    freeRestart = false;
                    if (!restart())
                        return localFailure(result);
                    continue;
                }
                forgetResumeRecord();
                result.ok = true;
                result.sha256 = request_.sha256 ? digestHex_ : std::string();
                result.bodyBytes = held_;
                return result;
            case Verdict::Stopped:
                return stoppedResult(result);
            case Verdict::Paused:
                // No attempt: the next one waits for the resume and asks
                // for the rest, unless nothing can tell a part of this body
                // from one of another version.
                if (isDownload() && held_ > 0 && validator_.empty() && request_.resumeKey.empty() && !restart())
                    return localFailure(result);
                continue;
            case Verdict::Local:
                return localFailure(result);
            case Verdict::OverLimit:
                // Whatever it is, it is not the body that was listed.
                discardFile();
                last.kind = TransferFailureKind::OverLimit;
                last.message = overLimitMessage(limit_);
                return failed(result, last);
            case Verdict::RangeLost:
                if (!restart())
                    return localFailure(result);
                if (freeRestart) {
                    freeRestart = false;
                    continue;
                }
                break; // counted as an attempt like any failure that may pass
            case Verdict::Passing:
                break;
            case Verdict::Final:
                return failed(result, last);
            }
            // A server that cannot be reached is waited for; one that
            // answered was reached (its failure counts as an attempt), and
            // starts a later wait afresh.
            const bool unreachable =
                verdict == Verdict::Passing && isConnectionLoss(last.kind) && last.status == 0;
            if (!unreachable) {
                lostSince.reset();
                lostTries = 0;
            }
            if (unreachable && !lostSince)
                lostSince = platform::monotonicMs();
            const bool waitingForServer =
                unreachable && platform::monotonicMs() - *lostSince < options_.connectionWaitMs;
            if (!waitingForServer && attempt >= options_.attempts) {
                if (lostSince)
                    platform::logLine("The server could not be reached for " +
                                      std::to_string((platform::monotonicMs() - *lostSince) / 1000) +
                                      " s, giving up: " + url_);
                return failed(result, last);
            }
            const std::int64_t delay =
                waitingForServer ? retryDelayMs(++lostTries, options_.firstRetryDelayMs, nullptr, 0)
                                 : retryDelayMs(attempt, options_.firstRetryDelayMs,
                                                retryAfter ? &*retryAfter : nullptr, wallClockSeconds());
            platform::logLine(std::string(waitingForServer ? "Waiting for the connection, next try in " : "Retrying in ") +
                              std::to_string((delay + 999) / 1000) + " s (" + last.message + ", HTTP " +
                              std::to_string(last.status) + "): " + url_);
            if (!waitBeforeRetry(delay, waitingForServer))
                return stoppedResult(result);
            // Without a validator or a key to check it by, a part could come
            // from another version of the body: the next request takes it whole.
            if (isDownload() && held_ > 0 && validator_.empty() && request_.resumeKey.empty() && !restart())
                return localFailure(result);
            if (!waitingForServer)
                ++attempt;
        }
    }

    // --- ResponseSink ---

    bool onResponse(long status, const Headers& headers, bool multiplexed) override
    {
        // The first answer tells the session how many requests its server
        // carries at once.
        if (options_.session)
            options_.session->requests().learn(multiplexed);
        status_ = status;
        retryAfter_ = backend::findHeader(headers, "Retry-After");
        if (request_.cacheControl)
            *request_.cacheControl = backend::findHeader(headers, "Cache-Control").value_or(std::string());
        touch();
        if (sink_->isDocument()) {
            // Documents keep whatever body the last response had.
            accepting_ = true;
            const std::int64_t announced = http::contentLength(headers);
            if (status == 200 && announced >= 0 && limit_ >= 0 && announced > limit_) {
                overLimit_ = true;
                return false;
            }
            return true;
        }
        // A file takes only the listed body: never an error page, which would
        // spoil a copy that is to be continued.
        accepting_ = false;
        if (status == 206 && held_ > 0 && http::contentRangeStart(headers) == held_) {
            accepting_ = continuing_ = true;
        } else if ((status == 206 || status == 416) && held_ > 0) {
            // Not the rest that was asked for, or nothing left to ask for.
            rangeLost_ = true;
            return false;
        } else if (status == 200) {
            if (held_ > 0 && !restart()) {
                writeFailed_ = true;
                return false;
            }
            const std::string validator = http::validatorOf(headers);
            if (keepsRecord() && !validator.empty() && validator != validator_)
                writeResumeRecord(file_->path(), {request_.resumeKey, validator});
            validator_ = validator;
            accepting_ = true;
        } else {
            return true; // read and dropped; the status decides
        }
        const std::int64_t announced = http::contentLength(headers);
        if (limit_ >= 0 && announced >= 0 && announced > limit_ - held_) {
            overLimit_ = true;
            return false;
        }
        return true;
    }

    bool onBody(const char* data, std::size_t size) override
    {
        touch();
        if (!accepting_)
            return !shouldAbort();
        const auto bytes = static_cast<std::int64_t>(size);
        if (options_.pace) {
            // The limit holds each block back before it is taken, so the
            // bars count only what it let through; the wait is no silence.
            if (!options_.pace->admit(bytes, [this] { return now(); }, [this] { return shouldAbort(); }))
                return false;
            touch();
        }
        // A block that would take the body past its limit is not taken at all.
        if (limit_ >= 0 && bytes > limit_ - held_) {
            if (sink_->isDocument() && status_ != 200) {
                // An error page: the limit is the listed body's, and the
                // status decides whatever the page's length. What fits is
                // kept; the rest is not waited for.
                const std::int64_t fits = limit_ - held_;
                sink_->write(held_, data, static_cast<std::size_t>(fits));
                held_ += fits;
                publish(fits);
                pageCut_ = true;
                return false;
            }
            overLimit_ = true;
            return false;
        }
        if (const int error = sink_->write(held_, data, size); error != 0) {
            writeError_ = error;
            writeFailed_ = true;
            return false;
        }
        if (digest_ && !digest_->update(data, size))
            digestFailed_ = true;
        held_ += bytes;
        // Only what was taken is counted: the bars never pass their totals.
        publish(bytes);
        return !shouldAbort();
    }

    void onHeadway() override { touch(); }

    bool shouldAbort() override
    {
        if (options_.stop && options_.stop->load()) {
            stopped_ = true;
            return true;
        }
        if (options_.pace && options_.pace->paused()) {
            paused_ = true;
            return true;
        }
        if (now() - lastActivityMs_.load() > options_.stallLimitMs) {
            stalled_ = true;
            return true;
        }
        return false;
    }

private:
    std::int64_t now() const { return options_.clock ? options_.clock() : platform::monotonicMs(); }
    bool isDownload() const { return !sink_->isDocument(); }
    void touch() { lastActivityMs_ = now(); }

    // Counters: `delta` more bytes accepted (negative: dropped).
    void publish(std::int64_t delta)
    {
        if (request_.currentBytes)
            request_.currentBytes->store(held_);
        if (request_.runningTotal && delta != 0)
            request_.runningTotal->fetch_add(delta);
    }

    void restartDigest()
    {
        digest_.reset();
        digestFailed_ = false;
        digestHex_.clear();
        if (request_.sha256 || !request_.resumeKey.empty())
            digest_ = std::make_unique<Sha256Stream>();
    }

    // Continues the copy in the file: its bytes are hashed again, so that
    // the digest covers the whole body. False when it cannot be continued.
    bool continueCopy(const std::string& validator)
    {
        restartDigest();
        const std::optional<std::int64_t> kept = file_->continueKept(limit_, [&](const char* data, std::size_t size) {
            if (digest_ && !digest_->update(data, size))
                digestFailed_ = true;
        });
        if (!kept)
            return false;
        held_ = *kept;
        validator_ = validator;
        resumed_ = true;
        return true;
    }

    // Drops what was accepted; the next response starts the body again.
    bool restart()
    {
        const std::int64_t dropped = held_;
        held_ = 0;
        resumed_ = false;
        validator_.clear();
        restartDigest();
        publish(-dropped);
        forgetResumeRecord();
        return sink_->restart();
    }

    // Whether a copy cut short is kept for a later transfer, with a record.
    bool keepsRecord() const
    {
        return file_ && !request_.resumeKey.empty() &&
               (request_.maxBytes < 0 || request_.maxBytes >= smallestKeptBody);
    }

    void forgetResumeRecord()
    {
        // Without a record of its own, the transfer found none (intoFile).
        if (keepsRecord())
            orvendal::forgetResumeRecord(file_->path());
    }

    void discardFile()
    {
        if (!file_)
            return;
        file_->discard();
        forgetResumeRecord();
    }

    // The last attempt failed on the server's side or on the way, for good.
    TransferResult& failed(TransferResult& result, const Failure& last)
    {
        result.kind = last.kind;
        result.message = last.message;
        result.status = last.status;
        result.failure = failureText(url_, last.message, last.status);
        return result;
    }

    TransferResult& stoppedResult(TransferResult& result)
    {
        result.kind = TransferFailureKind::Stopped;
        result.stopped = true;
        return result;
    }

    TransferResult& localFailure(TransferResult& result)
    {
        result.kind = TransferFailureKind::Local;
        const int error = writeError_ != 0 ? writeError_ : EIO;
        result.failedLocally = true;
        result.outOfSpace = isOutOfSpace(error);
        result.localProblem = writeProblem(error, sink_->name());
        platform::logLine(result.localProblem);
        // A copy that could not be written takes space the disk does not
        // have, unless the disk is merely full and a later transfer can
        // continue it: then what reached it is the part of the body that
        // need not be fetched again once there is room.
        if (!result.outOfSpace || !keepPartForLater())
            discardFile();
        return result;
    }

    // Closes a copy cut short by a full disk for a later transfer to
    // continue. Only with a record of its own, whole and naming this body
    // and its response, for without one no later transfer would trust the
    // bytes. False when nothing of use reached the file.
    bool keepPartForLater()
    {
        if (!keepsRecord() || held_ <= 0 || validator_.empty())
            return false;
        const std::optional<ResumeRecord> record = readResumeRecord(file_->path());
        if (!record || record->key != request_.resumeKey || record->validator != validator_)
            return false;
        // What the stream still buffered is lost with the failed write; what
        // reached the file is a start of the body (the digest of the
        // finished copy vouches for it).
        const std::int64_t kept = file_->close();
        if (kept <= 0)
            return false;
        platform::logLine("Kept " + std::to_string(kept) + " bytes of the download for a later run: " + url_);
        return true;
    }

    Verdict attemptOnce(Failure& failure, std::optional<std::string>& retryAfter)
    {
        std::string& message = failure.message;
        long& status = failure.status;
        if (sink_->isDocument())
            restart();
        status_ = 0;
        retryAfter_.reset();
        accepting_ = continuing_ = overLimit_ = pageCut_ = rangeLost_ = writeFailed_ = false;
        stopped_ = stalled_ = paused_ = false;
        writeError_ = 0;
        if (options_.stop && options_.stop->load())
            return Verdict::Stopped;
        // A request waits for its turn, and while paused, before it asks
        // anything of the server; its silence counts from then.
        RequestTurn turn(options_.session);
        for (;;) {
            if (options_.pace && !options_.pace->awaitGoing(options_.stop))
                return Verdict::Stopped;
            if (!turn.take(options_.stop))
                return Verdict::Stopped;
            if (!options_.pace || !options_.pace->paused())
                break;
            turn.release();
        }
        touch();

        Headers headers{{"User-Agent", userAgent()}};
        if (isDownload() && held_ > 0) {
            // If-Range: a body that changed meanwhile comes whole (200).
            headers.push_back({"Range", "bytes=" + std::to_string(held_) + "-"});
            if (!validator_.empty())
                headers.push_back({"If-Range", validator_});
        }
        if (request_.noCache)
            headers.push_back({"Cache-Control", "no-cache"});

        const backend::RequestOutcome outcome = backend::performRequest(url_, headers, *this, options_);
        status = outcome.status != 0 ? outcome.status : status_;
        retryAfter = retryAfter_;
        turn.release();

        if (stopped_)
            return Verdict::Stopped;
        if (paused_)
            return Verdict::Paused;
        if (writeFailed_)
            return Verdict::Local;
        if (pageCut_) {
            failure.kind = TransferFailureKind::HttpStatus;
            message = noErrorMessage;
            return isPassingStatus(status) ? Verdict::Passing : Verdict::Final;
        }
        if (overLimit_)
            return Verdict::OverLimit;
        if (rangeLost_) {
            failure.kind = TransferFailureKind::HttpStatus;
            message = "The server did not continue the download at byte " + std::to_string(held_);
            return Verdict::RangeLost;
        }
        if (stalled_) {
            failure.kind = TransferFailureKind::TimedOut;
            message = "Nothing was received for more than " + std::to_string(options_.stallLimitMs / 1000) + " s";
            return Verdict::Passing;
        }
        switch (outcome.end) {
        case RequestEnd::Completed:
            if (status == 200 || (status == 206 && continuing_)) {
                if (const int error = sink_->finish(); error != 0) {
                    writeError_ = error;
                    return Verdict::Local;
                }
                if (digest_ && !digestFailed_)
                    digestHex_ = digest_->finishHex();
                return Verdict::Success;
            }
            failure.kind = TransferFailureKind::HttpStatus;
            message = noErrorMessage;
            return isPassingStatus(status) ? Verdict::Passing : Verdict::Final;
        case RequestEnd::Aborted: // by us, for a reason set above
        case RequestEnd::Failed:
            failure.kind = outcome.kind;
            message = outcome.message;
            return Verdict::Passing;
        case RequestEnd::Refused:
            failure.kind = outcome.kind;
            message = outcome.message;
            return Verdict::Final;
        }
        return Verdict::Final;
    }

    // Waits `delayMs`, showing the seconds left (negative: waiting for the
    // server); false when stopped meanwhile.
    bool waitBeforeRetry(std::int64_t delayMs, bool forServer)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        bool stopped = false;
        for (;;) {
            if (options_.stop && options_.stop->load()) {
                stopped = true;
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                break;
            if (request_.retryInSeconds)
                request_.retryInSeconds->store(static_cast<std::int32_t>((left + 999) / 1000) * (forServer ? -1 : 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, waitSliceMs)));
        }
        if (request_.retryInSeconds)
            request_.retryInSeconds->store(0);
        return !stopped;
    }

    const std::string url_;
    const TransferRequest& request_;
    const TransferOptions& options_;

    std::unique_ptr<BodySink> sink_;
    FileSink* file_ = nullptr; // the sink when the body goes to a file
    std::int64_t limit_ = -1;

    std::int64_t held_ = 0; // bytes of the body accepted
    bool resumed_ = false;
    std::string validator_;
    std::unique_ptr<Sha256Stream> digest_;
    bool digestFailed_ = false;
    std::string digestHex_;

    // This attempt.
    long status_ = 0;
    bool accepting_ = false;
    bool continuing_ = false; // a 206 that continues the kept bytes
    bool overLimit_ = false;
    bool pageCut_ = false; // an error page longer than the limit, cut there
    bool rangeLost_ = false;
    bool writeFailed_ = false;
    int writeError_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> paused_{false};
    std::atomic<std::int64_t> lastActivityMs_{0};
    std::optional<std::string> retryAfter_;
};

} // namespace

std::int64_t keptCopyLength(std::wstring_view path, std::string_view resumeKey, std::int64_t maxBytes)
{
    // As Transfer::keepsRecord and FileSink::continueKept decide.
    if (resumeKey.empty() || (maxBytes >= 0 && maxBytes < smallestKeptBody))
        return 0;
    const std::optional<ResumeRecord> record = readResumeRecord(path);
    if (!record || record->key != resumeKey)
        return 0;
    std::int64_t length = 0;
    if (std::FILE* copy = platform::openFile(std::wstring(path), "rb")) {
        length = platform::fileLength(copy).value_or(0);
        std::fclose(copy);
    }
    return length > 0 && (maxBytes < 0 || length < maxBytes) ? length : 0;
}

std::int64_t retryDelayMs(int attempt, std::int64_t firstDelayMs, const std::string* retryAfter,
                          std::int64_t wallClockSecondsNow)
{
    if (retryAfter)
        if (const std::optional<std::int64_t> seconds = http::retryAfterSeconds(*retryAfter, wallClockSecondsNow))
            return std::min(*seconds * 1000, longestRetryAfterMs);
    std::int64_t delay = std::max<std::int64_t>(firstDelayMs, 0);
    for (int i = 1; i < attempt && delay < longestRetryDelayMs; ++i)
        delay *= 2;
    return std::min(delay, longestRetryDelayMs);
}

TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferOptions& options)
{
    return getRemoteTextFile(url, out, TransferRequest{}, options);
}

TransferResult getRemoteTextFile(const std::string& url, std::string* out, const TransferRequest& request,
                                 const TransferOptions& options)
{
    if (!out) {
        TransferResult result;
        result.url = url;
        result.kind = TransferFailureKind::Local;
        result.failedLocally = true;
        result.localProblem = "A document with nowhere to go";
        return result;
    }
    out->clear();
    Transfer transfer(url, request, options);
    const auto documentLimit = static_cast<std::int64_t>(std::min<std::size_t>(options.maxDocumentBytes, INT64_MAX));
    transfer.intoMemory(*out, request.maxBytes >= 0 ? std::min(request.maxBytes, documentLimit) : documentLimit);
    return transfer.fetch(TransferOperation::Document);
}

std::vector<TransferResult> getRemoteTextFiles(const std::vector<DocumentFetch>& fetches,
                                               const TransferOptions& options)
{
    std::vector<TransferResult> results(fetches.size());
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < fetches.size(); ++i)
        others.emplace_back(
            [&, i] { results[i] = getRemoteTextFile(fetches[i].url, fetches[i].out, fetches[i].request, options); });
    if (!fetches.empty())
        results[0] = getRemoteTextFile(fetches[0].url, fetches[0].out, fetches[0].request, options);
    for (std::thread& other : others)
        other.join();
    return results;
}

TransferResult downloadBinaryFile(const std::string& url, std::wstring_view path, const TransferRequest& request,
                                  const TransferOptions& options)
{
    Transfer transfer(url, request, options);
    if (!transfer.intoFile(std::wstring(path))) {
        TransferResult result;
        result.operation = TransferOperation::Download;
        result.url = url;
        result.kind = TransferFailureKind::Local;
        result.failedLocally = true;
        result.localProblem = "Could not open " + platform::nativePath(path) + " for writing";
        return result;
    }
    return transfer.fetch(TransferOperation::Download);
}

TransferResult downloadToObserver(const std::string& url, const TransferRequest& request,
                                  const TransferOptions& options)
{
    if (!request.observer) {
        TransferResult result;
        result.operation = TransferOperation::Download;
        result.url = url;
        result.kind = TransferFailureKind::Local;
        result.failedLocally = true;
        result.localProblem = "A download with nowhere to go";
        return result;
    }
    Transfer transfer(url, request, options);
    transfer.intoObserver(*request.observer);
    return transfer.fetch(TransferOperation::Download);
}

} // namespace orvendal
