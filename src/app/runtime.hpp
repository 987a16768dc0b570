#pragma once
// The asynchronous run time: one io_context served by one thread per processor, and a separate
// pool for blocking work (whole-file reads, trash, folder export).
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <optional>
#include <thread>
#include <vector>

namespace sorvel {

class Runtime {
 public:
  explicit Runtime(unsigned workers = std::thread::hardware_concurrency());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  boost::asio::thread_pool& blocking() { return blocking_; }

  // Stops the workers and the pool and waits for them. Idempotent.
  void shutdown();

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::jthread> workers_;
};

}  // namespace sorvel
