#include "app/background_worker.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sorvel {

namespace {

// Below the request threads, so that on a busy machine an answer goes out first.
constexpr int kBackgroundNice = 10;

}  // namespace

BackgroundWorker::BackgroundWorker() : thread_([this] { run(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  posted_.notify_one();
  thread_.join();
}

void BackgroundWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void BackgroundWorker::run() {
  // On Linux a priority is the thread's own, and threads it starts inherit it.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
  pthread_setname_np(pthread_self(), "sorvel-background");
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace sorvel
