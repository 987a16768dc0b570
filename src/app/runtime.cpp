#include "app/runtime.hpp"

#include <algorithm>

namespace sorvel {

Runtime::Runtime(unsigned workers)
    : io_(static_cast<int>(std::max(1u, workers))), work_(io_.get_executor()), blocking_(8) {
  for (unsigned i = 0; i < std::max(1u, workers); ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  work_.reset();
  io_.stop();
  workers_.clear();  // joins
  blocking_.stop();
  blocking_.join();
}

}  // namespace sorvel
