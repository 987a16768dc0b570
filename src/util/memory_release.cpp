#include "util/memory_release.hpp"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sorvel {
namespace {

// Made once and never destroyed: a release may be asked for while the process exits.
struct Releaser {
  std::mutex mutex;
  std::condition_variable asked;
  bool pending = false;

  Releaser() {
    std::thread([this] {
      for (;;) {
        {
          std::unique_lock lock(mutex);
          asked.wait(lock, [&] { return pending; });
          pending = false;
        }
        malloc_trim(0);
      }
    }).detach();
  }
};

}  // namespace

void map_large_blocks_alone() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeRelease));
}

void release_free_memory_soon() {
  static Releaser* const releaser = new Releaser;
  {
    std::lock_guard lock(releaser->mutex);
    releaser->pending = true;
  }
  releaser->asked.notify_one();
}

}  // namespace sorvel
