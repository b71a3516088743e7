#include "platform/staged_file.h"

#include "platform/file_system.h"

#include <cerrno>
#include <utility>

namespace orvendal::platform {

StagedFile::StagedFile(std::wstring_view target) : target_(linkedFile(target)), path_(target_ + std::wstring(stagingSuffix))
{
}

// The source is marked as placed, so its destructor does not remove the file that now belongs to
// this object.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), file_(std::exchange(other.file_, nullptr)),
      placed_(std::exchange(other.placed_, true))
{
}

StagedFile::~StagedFile()
{
    if (!placed_)
        discard();
}

std::FILE* StagedFile::open(const char* mode)
{
    if (file_)
        std::fclose(file_);
    file_ = openFile(path_, mode);
    return file_;
}

bool StagedFile::finish(Flush flush)
{
    if (!file_) {
        errno = EBADF;
        return false;
    }
    // ferror keeps what a write inside the stream's buffer ran into.
    const bool wroteAll = std::ferror(file_) == 0;
    const int writeError = errno;
    bool ok = flush == Flush::Now ? flushToDisk(file_) : flushForFileSystem(file_);
    const int flushError = errno;
    // fclose comes first in the chain so that it runs even after an earlier failure.
    ok = std::fclose(file_) == 0 && ok && wroteAll;
    file_ = nullptr;
    // The earliest failure gives the reported error: the write before the flush.
    if (!ok)
        errno = !wroteAll && writeError != 0 ? writeError : flushError != 0 ? flushError : EIO;
    return ok;
}

bool StagedFile::replaceTarget()
{
    if (!replaceFile(path_, target_)) {
        discard();
        return false;
    }
    placed_ = true;
    return true;
}

bool StagedFile::commit()
{
    if (!finish()) {
        // Kept across discard(), whose calls may change errno.
        const int error = errno;
        discard();
        errno = error;
        return false;
    }
    return replaceTarget();
}

void StagedFile::keepForLater()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    placed_ = true;
}

void StagedFile::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path_.empty())
        removeFile(path_);
}

} // namespace orvendal::platform
