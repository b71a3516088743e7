#include "transfer/unpack_on_arrival.h"

#include "platform/file_system.h"

#include <cerrno>

namespace orvendal {

namespace {

// Far enough ahead that the download never waits for a flush of a few MiB,
// small enough to be no burden on memory.
constexpr std::size_t mostBytesQueued = std::size_t{32} << 20;

std::int64_t positionOf(std::FILE* file)
{
#ifdef _WIN32
    return ::_ftelli64(file);
#else
    return ::ftello(file);
#endif
}

} // namespace

UnpackOnArrival::UnpackOnArrival(std::FILE* plain, std::int64_t maxPlainBytes)
    : plain_(plain), start_(positionOf(plain)), maxPlainBytes_(maxPlainBytes),
      stream_(std::make_unique<GunzipStream>(plain, maxPlainBytes, platform::WritebackPacer::Pace::Flush)),
      thread_([this] { unpack(); })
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
        Piece piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return ended_ || givenUp_ || !queue_.empty(); });
            if (givenUp_ || queue_.empty())
                return;
            piece = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= piece.bytes.size();
        }
        changed_.notify_all();
        if (piece.restart && !startAgain()) {
            giveUp();
            return;
        }
        if (corrupt_)
            continue; // only a new start can mend it
        errno = 0;
        if (!stream_->feed(piece.bytes.data(), piece.bytes.size())) {
            const int error = errno != 0 ? errno : EIO;
            if (stream_->finish() != UnpackResult::WriteFailed) {
                corrupt_ = true;
                continue;
            }
            writeError_ = error;
            giveUp();
            return;
        }
    }
}

// What was written goes: a new start of the body may be shorter.
bool UnpackOnArrival::startAgain()
{
    stream_.reset();
    corrupt_ = false;
    if (!platform::truncateFile(plain_, start_) || !platform::seekFile(plain_, start_)) {
        writeError_ = errno != 0 ? errno : EIO;
        return false;
    }
    stream_ = std::make_unique<GunzipStream>(plain_, maxPlainBytes_, platform::WritebackPacer::Pace::Flush);
    return true;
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
    const bool restart = offset == 0 && seen_ > 0;
    // Bytes it did not see would spoil what it wrote; a copy on the disk
    // still holds the whole body for the caller.
    if (offset != seen_ && !restart) {
        giveUp();
        return;
    }
    seen_ = offset + static_cast<std::int64_t>(size);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return givenUp_ || queuedBytes_ < mostBytesQueued; });
    if (givenUp_)
        return;
    queue_.push_back({restart, std::string(data, size)});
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
    if (givenUp_ || corrupt_ || seen_ != bodyBytes)
        return false;
    errno = 0;
    const UnpackResult result = stream_->finish();
    if (result == UnpackResult::WriteFailed)
        writeError_ = errno != 0 ? errno : EIO;
    return result == UnpackResult::Done;
}

} // namespace orvendal
