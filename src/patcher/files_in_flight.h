#pragma once
// Phases that work on several files at once (the local check, the file
// update): handing the files of a list to threads in list order, and choosing
// the one file the window's upper bar and file name follow.

#include "platform/parallel_work.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvendal {

class Patcher;

// Where the progress of one file goes.
struct FileProgress {
    std::atomic<std::int64_t>* bytes;   // done so far
    std::atomic<std::int64_t>* maximum; // what `bytes` runs up to
    std::atomic<std::int32_t>* retrySeconds; // while its transfer waits to try again
};

// The files of one phase as the window sees them. One at a time: each file's
// progress goes straight to the Patcher's fileProgress, fileProgressMax and
// currentFile as the file starts, exactly as a plain loop would set them.
// Several at once: each file has a slot of its own, and publish() copies the
// earliest unfinished file in list order into those fields.
class FilesInFlight {
public:
    FilesInFlight(Patcher& patcher, std::size_t count, bool concurrent);
    ~FilesInFlight();
    FilesInFlight(const FilesInFlight&) = delete;
    FilesInFlight& operator=(const FilesInFlight&) = delete;

    // File `index` starts at 0 of `maximum`, shown as `name`. On the thread
    // working on it; at most once per index.
    FileProgress start(std::size_t index, std::wstring name, std::int64_t maximum);
    // File `index` is done with, whatever its outcome. On its thread.
    void finish(std::size_t index);
    // Whether `index` has been finished. Any thread.
    bool finished(std::size_t index) const;
    // Shows the earliest unfinished file that has started, or the last file
    // once all are finished. Only on the patcher thread; nothing to do when
    // files go one at a time.
    void publish();

private:
    struct Slot;
    Patcher& patcher_;
    std::size_t count_;
    bool concurrent_;
    std::unique_ptr<Slot[]> slots_;
    std::size_t earliest_ = 0;   // publish() only
    std::size_t shown_ = ~std::size_t{0};
};

// Calls work(i) for every i below `count`, handing out the indices in order.
// With `threads` below 2 or a single item all calls run on the calling thread,
// in order, and `meanwhile` is never called. Otherwise up to `threads` worker
// threads make the calls while the calling thread calls `meanwhile` about
// every 10 ms and once more after the last call has returned. `work` must not
// throw.
void forEachConcurrently(std::size_t count, int threads, const std::function<void(std::size_t)>& work,
                         const std::function<void()>& meanwhile);

// Whether forEachConcurrently runs `count` items with `threads` on threads of its own.
inline bool runsConcurrently(std::size_t count, int threads)
{
    return platform::runsOnThreads(count, static_cast<std::size_t>(std::max(threads, 0)));
}

} // namespace orvendal
