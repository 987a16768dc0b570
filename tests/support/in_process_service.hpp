#pragma once
// The service running inside the test process on 127.0.0.1 (port chosen by the system), with its
// data directory in a temporary folder, so tests can reach both the socket and the state.
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/runtime.hpp"
#include "server/router.hpp"
#include "server/server.hpp"
#include "support/service_process.hpp"

namespace sorvel::test {

class InProcessService {
 public:
  // The full route table unless another is given.
  explicit InProcessService(std::optional<server::Router> router = std::nullopt);
  ~InProcessService();

  std::uint16_t port() const { return server_->local_endpoint().port(); }
  const std::string& token() const { return state_->token; }
  AppState& state() { return *state_; }
  const std::shared_ptr<AppState>& shared_state() { return state_; }
  Runtime& runtime() { return runtime_; }
  const std::filesystem::path& data_dir() const { return data_dir_.path(); }

 private:
  TempDir data_dir_;
  Runtime runtime_{2};
  std::shared_ptr<AppState> state_;
  std::shared_ptr<server::Server> server_;
};

}  // namespace sorvel::test
