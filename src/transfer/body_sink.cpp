#include "transfer/body_sink.h"

#include "platform/file_system.h"
#include "settings/build_settings.h"
#include "settings/paths.h"

#include <cerrno>
#include <vector>

namespace orvendal {

int MemorySink::write(std::int64_t, const char* data, std::size_t size)
{
    out_.append(data, size);
    return 0;
}

bool MemorySink::restart()
{
    out_.clear();
    return true;
}

bool FileSink::open()
{
    // Opening the file decides whether the destination is usable; its
    // directories are made only when they are missing (most are there).
    file_.reset(platform::openFile(path_, "wb"));
    if (!file_ && createParentDirectories(path_))
        file_.reset(platform::openFile(path_, "wb"));
    return file_ != nullptr;
}

std::optional<std::int64_t> FileSink::continueKept(std::int64_t limit,
                                                   const std::function<void(const char*, std::size_t)>& seen)
{
    std::unique_ptr<std::FILE, Closer> kept(platform::openFile(path_, "rb"));
    if (!kept)
        return std::nullopt;
    const std::int64_t size = platform::fileLength(kept.get()).value_or(0);
    if (size <= 0 || (limit >= 0 && size >= limit))
        return std::nullopt;
    std::vector<char> block(digestBlockSize);
    std::int64_t read = 0;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), kept.get())) > 0;) {
        seen(block.data(), got);
        read += static_cast<std::int64_t>(got);
    }
    if (read != size)
        return std::nullopt;
    kept.reset();
    file_.reset(platform::openFile(path_, "ab"));
    if (!file_)
        return std::nullopt;
    return size;
}

int FileSink::write(std::int64_t offset, const char* data, std::size_t size)
{
    errno = 0;
    if (!file_ || std::fwrite(data, 1, size, file_.get()) != size)
        return errno != 0 ? errno : EIO;
    if (observer_)
        observer_->bodyBytes(offset, data, size);
    return 0;
}

bool FileSink::restart()
{
    file_.reset(platform::openFile(path_, "wb"));
    return file_ != nullptr;
}

int FileSink::finish()
{
    if (!file_)
        return 0;
    // The last blocks may still sit in the stream's buffer.
    errno = 0;
    const bool flushed = std::fflush(file_.get()) == 0;
    const int error = errno;
    if (std::fclose(file_.release()) != 0 || !flushed)
        return error != 0 ? error : EIO;
    return 0;
}

void FileSink::discard()
{
    file_.reset();
    platform::removeFile(path_);
}

std::int64_t FileSink::close()
{
    file_.reset();
    std::unique_ptr<std::FILE, Closer> kept(platform::openFile(path_, "rb"));
    return kept ? platform::fileLength(kept.get()).value_or(0) : 0;
}

std::string FileSink::name() const
{
    return platform::nativePath(path_);
}

int ObserverSink::write(std::int64_t offset, const char* data, std::size_t size)
{
    observer_.bodyBytes(offset, data, size);
    // Bytes the observer can no longer write are not worth fetching.
    return observer_.writeError();
}

} // namespace orvendal
