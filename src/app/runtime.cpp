#include "app/runtime.hpp"

#include <algorithm>
#include <exception>

#include "util/log.hpp"

namespace sorvel {

namespace {

// A handler that throws ends only the work it belonged to (its connection, its task); the loop
// runs on for everybody else.
void run_loop(boost::asio::io_context& context) {
  for (;;) {
    try {
      context.run();
      return;
    } catch (const std::exception& e) {
      logger("sorvel")->error("event loop handler failed: {}", e.what());
    }
  }
}

}  // namespace

Runtime::Runtime(unsigned workers) : blocking_(8) {
  workers = std::max(1u, workers);
  for (unsigned i = 0; i < workers; ++i) loops_.push_back(std::make_unique<Loop>());
  for (auto& loop : loops_) workers_.emplace_back([&context = loop->context] { run_loop(context); });
}

Runtime::~Runtime() {
  shutdown();
  // Handlers still queued on a loop may hold the last reference to objects of the first loop (the
  // listener): destroy the first loop last, so its services outlive them.
  while (!loops_.empty()) loops_.pop_back();
}

boost::asio::io_context& Runtime::next_io() {
  return loops_[next_.fetch_add(1, std::memory_order_relaxed) % loops_.size()]->context;
}

void Runtime::shutdown() {
  for (auto& loop : loops_) {
    loop->work.reset();
    loop->context.stop();
  }
  workers_.clear();  // joins
  blocking_.stop();
  blocking_.join();
}

}  // namespace sorvel
