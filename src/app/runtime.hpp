#pragma once
// The asynchronous run time: one event loop per processor, each run by its own thread, and a
// separate pool for blocking work (whole-file reads, trash, folder export). A connection stays on
// the loop it was given, so its handlers never run concurrently and need no strand.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace sorvel {

class Runtime {
 public:
  explicit Runtime(unsigned workers = std::thread::hardware_concurrency());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The first loop: signals, the listener and whole-run tasks.
  boost::asio::io_context& io() { return loops_.front()->context; }
  // The loops in turn, to spread connections over the workers.
  boost::asio::io_context& next_io();
  boost::asio::thread_pool& blocking() { return blocking_; }

  // Stops the workers and the pool and waits for them. Idempotent.
  void shutdown();

 private:
  struct Loop {
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{context.get_executor()};
  };
  std::vector<std::unique_ptr<Loop>> loops_;
  std::atomic<std::size_t> next_{0};
  boost::asio::thread_pool blocking_;
  std::vector<std::jthread> workers_;
};

}  // namespace sorvel
