#pragma once
// Spreading independent items of work over threads: the launcher's check and
// file update work on several files at once, the publisher on every core.

#include <chrono>
#include <cstddef>
#include <functional>

namespace orvendal::platform {

// Calls work(i) for every i below `count`, handing out the indices in
// increasing order. With `threads` below 2 or fewer than two items every call
// runs on the calling thread, in order, and `meanwhile` is never called.
// Otherwise min(count, threads) threads of its own make the calls while the
// calling thread calls `meanwhile` at once, then about every `interval`, and
// once more after the last call has returned. Once a call returns false no
// further index is handed out (calls already running finish). True when every
// call returned true. `work` must not throw and, with several threads, must be
// safe to call from them at once.
bool forEachIndex(std::size_t count, std::size_t threads, const std::function<bool(std::size_t)>& work,
                  const std::function<void()>& meanwhile, std::chrono::milliseconds interval);

// Whether forEachIndex runs `count` items with `threads` on threads of its own.
inline bool runsOnThreads(std::size_t count, std::size_t threads)
{
    return threads > 1 && count > 1;
}

// How many threads this machine runs at once; at least 1.
std::size_t hardwareThreads();

} // namespace orvendal::platform
