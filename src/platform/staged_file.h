#pragma once
// A file put in place in one step: written beside its target under a name no
// published file list holds (the target's name followed by stagingSuffix),
// put on the disk, then renamed over the target. Until then the target is
// untouched, and a process killed at any moment leaves the old file or the
// new one, at most with a staging file beside it. One object per file, used
// by one thread at a time.

#include <cstdio>
#include <string>
#include <string_view>

namespace orvendal::platform {

inline constexpr std::wstring_view stagingSuffix = L".orvendal-new";
// A staging file that a killed process left, set aside under the target's
// name followed by this while the next one writes its own: it holds the start
// of the new file, which a rebuild from chunks may take up again. No
// published file list holds such a name either.
inline constexpr std::wstring_view setAsideSuffix = L".orvendal-partial";

class StagedFile {
public:
    // A `target` that is a link stays one: the file it leads to is replaced.
    explicit StagedFile(std::wstring_view target);
    // Removes a staging file that was not put in place.
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::wstring& target() const { return target_; }
    const std::wstring& path() const { return path_; } // the staging file

    // Creates the staging file (truncating one left behind) for writing in
    // `mode` ("wb", or "w" for text); null when it cannot.
    std::FILE* open(const char* mode = "wb");
    std::FILE* file() const { return file_; }

    // How finish puts the file on the disk: now, or with the rest of the
    // file system by a later flushFileSystem (file_system.h).
    enum class Flush { Now, WithFileSystem };

    // Writes out what is buffered, has the system put it on the disk (or
    // leaves that to flushFileSystem) and closes the file. False when that
    // or an earlier write failed; errno tells why (ENOSPC: the disk is full).
    bool finish(Flush flush = Flush::Now);
    // Renames the finished staging file over the target. False when that
    // fails (Windows: the target is in use); the target is then unchanged
    // and the staging file gone.
    bool replaceTarget();
    // finish(), then replaceTarget().
    bool commit();
    // Closes the staging file and leaves it where it is, as a killed process
    // would, for a later run to take up; the target stays as it is.
    void keepForLater();

private:
    void discard();

    std::wstring target_;
    std::wstring path_;
    std::FILE* file_ = nullptr;
    bool placed_ = false;
};

} // namespace orvendal::platform
