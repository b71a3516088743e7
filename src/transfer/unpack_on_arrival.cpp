#include "transfer/unpack_on_arrival.h"

namespace orvendal {

namespace {

// Far enough ahead that the download never waits for a flush of a few MiB,
// small enough to be no burden on memory.
constexpr std::size_t mostBytesQueued = std::size_t{32} << 20;

} // namespace

UnpackOnArrival::UnpackOnArrival(std::FILE* plain, std::int64_t maxPlainBytes)
    : stream_(plain, maxPlainBytes, platform::WritebackPacer::Pace::Flush), thread_([this] { unpack(); })
{
}

UnpackOnArrival::~UnpackOnArrival()
{
    giveUp();
    if (thread_.joinable())
        thread_.join();
}

void UnpackOnArrival::unpack()
{
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended_ || givenUp_ || !queue_.empty(); });
            if (givenUp_ || queue_.empty())
                return;
            piece = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= piece.size();
        }
        changed_.notify_all();
        if (!stream_.feed(piece.data(), piece.size())) {
            giveUp();
            return;
        }
    }
}

void UnpackOnArrival::giveUp()
{
    {
        std::lock_guard lock(mutex_);
        givenUp_ = true;
        queue_.clear();
        queuedBytes_ = 0;
    }
    changed_.notify_all();
}

void UnpackOnArrival::bodyBytes(std::int64_t offset, const char* data, std::size_t size)
{
    // Bytes it did not see, or sees again, would spoil what it wrote; the
    // copy on the disk still holds the whole body for the caller.
    if (offset != seen_) {
        giveUp();
        return;
    }
    seen_ += static_cast<std::int64_t>(size);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return givenUp_ || queuedBytes_ < mostBytesQueued; });
    if (givenUp_)
        return;
    queue_.emplace_back(data, size);
    queuedBytes_ += size;
    lock.unlock();
    changed_.notify_all();
}

bool UnpackOnArrival::finished(std::int64_t bodyBytes)
{
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (givenUp_ || seen_ != bodyBytes)
        return false;
    return stream_.finish() == UnpackResult::Done;
}

} // namespace orvendal
