#include "server/routes/events.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "server/response_stream.hpp"

namespace sorvel::server {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto kKeepAliveInterval = std::chrono::seconds(15);

std::string compact(const nlohmann::json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string to_wire(const DocumentEvent& event) {
  if (const auto* changed = std::get_if<DocumentChanged>(&event))
    return "event: document_changed\ndata: " + compact({{"version", changed->version}}) + "\n\n";
  const auto& error = std::get<DocumentError>(event);
  return "event: document_error\ndata: " + compact({{"message", error.message}}) + "\n\n";
}

// One connection's subscription. The sender wakes the stream through a one-slot channel, so a
// wake-up that arrives before the stream starts waiting is kept, and the sender never blocks.
class EventStream final : public ResponseStream {
  using Wakeup = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

 public:
  explicit EventStream(Broadcast<DocumentEvent>::Subscription subscription)
      : subscription_(std::move(subscription)) {}

  asio::awaitable<std::optional<std::string>> next() override {
    const auto executor = co_await asio::this_coro::executor;
    if (!wakeup_) {
      wakeup_ = std::make_shared<Wakeup>(executor, 1);
      subscription_.on_send([weak = std::weak_ptr(wakeup_)] {
        if (auto wakeup = weak.lock()) wakeup->try_send(boost::system::error_code{});
      });
      quiet_since_ = std::chrono::steady_clock::now();
    }
    for (;;) {
      while (auto received = subscription_.try_recv()) {
        // A client that fell behind just continues with the oldest event still kept.
        if (received->index() == 1) continue;
        quiet_since_ = std::chrono::steady_clock::now();
        co_return to_wire(std::get<0>(*received));
      }
      asio::steady_timer ping(executor, quiet_since_ + kKeepAliveInterval);
      auto woken = co_await (wakeup_->async_receive(asio::as_tuple(asio::use_awaitable)) ||
                             ping.async_wait(asio::as_tuple(asio::use_awaitable)));
      if (woken.index() == 1) {
        quiet_since_ = std::chrono::steady_clock::now();
        co_return ": ping\n\n";
      }
    }
  }

 private:
  std::shared_ptr<Wakeup> wakeup_;  // declared first: the subscription lets go of it first
  Broadcast<DocumentEvent>::Subscription subscription_;
  std::chrono::steady_clock::time_point quiet_since_;
};

Response get_events(Request&, AppState& state) {
  // Subscribed now, while the request is handled: events from this moment on are delivered.
  Response response{.status = 200, .content_type = "text/event-stream"};
  response.headers.emplace_back("cache-control", "no-cache");
  response.stream = make_event_stream(state.document_events.subscribe());
  return response;
}

}  // namespace

std::shared_ptr<ResponseStream> make_event_stream(Broadcast<DocumentEvent>::Subscription subscription) {
  return std::make_shared<EventStream>(std::move(subscription));
}

void add_event_routes(Router& router) {
  router.add(Method::get, "/events", get_events);
}

}  // namespace sorvel::server
