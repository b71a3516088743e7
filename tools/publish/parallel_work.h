#pragma once
// Spreading independent per-file tasks over all cores.

#include <cstddef>
#include <functional>

namespace orvendal::publish {

// Runs task(i) for every i in [0, count) on min(count, hardware threads)
// worker threads, handing out indices in increasing order. Once a task
// returns false no further task starts (those running finish). While tasks
// run, the calling thread calls `tick` about four times a second; it returns
// after every worker has ended, with true when every task returned true.
// `task` must be safe to call from several threads at once.
bool runInParallel(std::size_t count, const std::function<bool(std::size_t)>& task,
                   const std::function<void()>& tick);

} // namespace orvendal::publish
