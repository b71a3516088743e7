#pragma once
// Unpacks a download's gzip body into a file on a thread of its own while
// the body arrives (TransferRequest::observer). The download goes on as the
// plain file is written and put on the disk bit by bit, so that neither the
// unpacking nor the flush that ends the file waits for the download to end.
// Nothing it writes counts until the transfer has ended well and its digest
// is verified.

#include "transfer/gunzip_stream.h"
#include "transfer/http_transfer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvendal {

// Bodies listed at this size or more are worth a thread of their own when a
// copy of them is kept as well: below it the file's data goes to the disk
// with the update's one flush anyway.
inline constexpr std::int64_t smallestBodyUnpackedOnArrival = std::int64_t{8} << 20;

class UnpackOnArrival final : public BodyObserver {
public:
    // Writes into `plain` from its current position, flushing it to the disk
    // every few MiB; more than `maxPlainBytes` unpacked bytes (negative: no
    // limit) cannot be the listed file and end the unpacking. Starts the
    // thread; `plain` is its own until finished() or destruction.
    UnpackOnArrival(std::FILE* plain, std::int64_t maxPlainBytes);
    // Stops the thread, dropping what it has not unpacked yet.
    ~UnpackOnArrival() override;
    UnpackOnArrival(const UnpackOnArrival&) = delete;
    UnpackOnArrival& operator=(const UnpackOnArrival&) = delete;

    // On the transfer's thread. Waits while the thread is far behind, so
    // that the bytes held in memory stay bounded. A body that starts again
    // from offset 0 is unpacked again from its start, over what was written.
    void bodyBytes(std::int64_t offset, const char* data, std::size_t size) override;
    // The errno of a write into `plain` that failed; 0 before.
    int writeError() const override { return writeError_; }

    // After the transfer succeeded with a body of `bodyBytes` bytes: waits
    // for the thread, then true when `plain` holds exactly that body
    // unpacked. False when the body did not come whole and in order (it
    // continued a kept copy), did not unpack, or a write failed
    // (writeError): a caller with a copy of the body unpacks that instead,
    // where a failed write shows again. Call once.
    bool finished(std::int64_t bodyBytes);

private:
    // A piece of the body, or the sign that it starts again.
    struct Piece {
        bool restart = false;
        std::string bytes;
    };

    void unpack();
    bool startAgain();
    void giveUp();

    std::FILE* plain_;
    std::int64_t start_; // where the unpacked body begins in `plain`
    std::int64_t maxPlainBytes_;
    std::unique_ptr<GunzipStream> stream_;
    bool corrupt_ = false; // the body so far does not unpack; a new start may
    std::atomic<int> writeError_{0};
    std::int64_t seen_ = 0; // the body's bytes handed over, from the first on
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    std::size_t queuedBytes_ = 0;
    bool ended_ = false;   // no more bytes come
    bool givenUp_ = false; // what the thread writes no longer counts
    std::thread thread_;
};

} // namespace orvendal
