/*
 * Starts the service on port 0 and turns a failed start into an exception.
 */
#include "support/in_process_service.hpp"

#include <stdexcept>

#include "server/routes/routes.hpp"

namespace sorvel::test {

InProcessService::InProcessService(std::optional<server::Router> router) {
  state_ = AppState::create(std::string(32, 'a'), data_dir_.path(), runtime_);
  auto started = server::Server::start(runtime_, state_, router ? std::move(*router) : server::build_router(), 0);
  if (!started) throw std::runtime_error(started.error());
  server_ = *started;
}

// Runs before the members are destroyed, of which server_ and state_ go ahead of runtime_.
InProcessService::~InProcessService() { runtime_.shutdown(); }

}  // namespace sorvel::test
