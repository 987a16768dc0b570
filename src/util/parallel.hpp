#pragma once
// Running independent tasks of one job on several threads at once.
#include <cstddef>
#include <functional>

namespace sorvel {

// Threads worth using for one job on this machine: one per processor, at least one.
unsigned processor_count();

// Calls `task(i)` for every i below `count`, on the calling thread and `threads - 1` helpers, each
// taking the next task as it finishes one. Returns when all are done; the first exception a task
// throws is thrown here once the others have finished.
void run_in_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);
// The same, telling each task which of the threads runs it (0 for the calling thread, below
// `threads`), so that a thread can keep working state of its own from task to task.
void run_in_parallel(std::size_t count, unsigned threads,
                     const std::function<void(std::size_t task, unsigned thread)>& task);

}  // namespace sorvel
