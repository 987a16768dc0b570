#pragma once
#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace sorvel::server {

// A body produced over time. The connection awaits next() in a loop and writes each chunk;
// nothing ends the stream. The connection stops awaiting (the coroutine is cancelled) when the
// client disconnects or the server shuts down.
class ResponseStream {
 public:
  virtual ~ResponseStream() = default;
  virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;
};

}  // namespace sorvel::server
