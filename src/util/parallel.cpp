/*
 * Shares numbered tasks between the caller and helper threads through one atomic counter, so a
 * thread with short tasks takes more of them. The first exception is kept under a mutex and
 * rethrown after the helpers have joined.
 */
#include "util/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvel {

unsigned processor_count() {
  // The library may report 0 when it cannot tell.
  return std::max(1u, std::thread::hardware_concurrency());
}

void run_in_parallel(std::size_t count, unsigned threads,
                     const std::function<void(std::size_t task, unsigned thread)>& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&](unsigned thread) {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        task(i, thread);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;  // the job has failed: no new task starts
      }
    }
  };
  std::vector<std::jthread> helpers;
  // No more threads than tasks: 8 threads for 3 tasks start 2 helpers beside the caller.
  const std::size_t wanted = std::min<std::size_t>(threads, count);
  for (std::size_t t = 1; t < wanted; ++t) helpers.emplace_back(work, static_cast<unsigned>(t));
  work(0);
  // Must come before reading the failure, which helpers may still be writing.
  helpers.clear();  // joins
  if (failure) std::rethrow_exception(failure);
}

void run_in_parallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task) {
  run_in_parallel(count, threads, [&](std::size_t i, unsigned) { task(i); });
}

}  // namespace sorvel
