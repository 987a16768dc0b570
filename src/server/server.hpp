#pragma once
// The loopback HTTP service: binds 127.0.0.1 and serves the route table until the run time stops.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "server/router.hpp"

namespace sorvel {
struct AppState;
class Runtime;
}  // namespace sorvel

namespace sorvel::server {

class Server {
 public:
  // Binds 127.0.0.1:`port` (0: the system picks) and starts accepting on the run time.
  // The error is the system's description of why binding failed.
  static std::expected<std::shared_ptr<Server>, std::string> start(Runtime& runtime,
                                                                   std::shared_ptr<AppState> state,
                                                                   Router router, std::uint16_t port);

  boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  boost::asio::ip::tcp::endpoint endpoint_;
};

}  // namespace sorvel::server
