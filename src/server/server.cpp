/*
 * Accepts loopback connections and runs one coroutine for each, which reads requests, answers them
 * in turn and closes the connection. A request passes through head parsing, route matching, the
 * guard and the body read before its handler runs, either in place or on the blocking pool. The
 * answer goes out with a known length, or in chunks when the handler returned a stream. Impl holds
 * the state, router and acceptor that the coroutines share, and they keep it alive through shared
 * pointers.
 */
#include "server/server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>

#include "app/app_state.hpp"
#include "app/runtime.hpp"
#include "server/guard.hpp"
#include "server/request_framing.hpp"
#include "server/response_stream.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace sorvel::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using namespace asio::experimental::awaitable_operators;
// Makes an awaited operation return its error code in a tuple instead of throwing, so each caller
// must look at the code itself.
constexpr auto kAsResult = asio::as_tuple(use_awaitable);

namespace {

// On every answer: a page or file of ours never tells another server its address, which carries
// the token in its query.
constexpr std::string_view kReferrerPolicyField = "referrer-policy";
constexpr std::string_view kNoReferrer = "no-referrer";

// 2,097,152 bytes; a body of exactly this size is still accepted.
constexpr std::size_t kBodyLimit = 2 * 1024 * 1024;
constexpr std::size_t kHeaderLimit = 64 * 1024;
// The read buffer holds at most a head's worth of unparsed bytes. Beast bounds heads by
// `kHeaderLimit` but not the trailer of a chunked body, and throws on a field value that does not
// fit its 16-bit length; a trailer must fit this buffer, so it never gets that far.
constexpr std::size_t kReadBufferLimit = kHeaderLimit;
// Idle keep-alive connections and slow senders are dropped after this long.
constexpr auto kReadTimeout = std::chrono::seconds(60);

// Verbs without a case become Method::other, so the router still gets a value to match.
Method to_method(http::verb verb) {
  switch (verb) {
    case http::verb::get: return Method::get;
    case http::verb::post: return Method::post;
    case http::verb::delete_: return Method::del;
    case http::verb::put: return Method::put;
    case http::verb::patch: return Method::patch;
    case http::verb::head: return Method::head;
    case http::verb::options: return Method::options;
    default: return Method::other;
  }
}

std::string_view method_name(Method method) {
  switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::del: return "DELETE";
    case Method::put: return "PUT";
    case Method::patch: return "PATCH";
    case Method::head: return "HEAD";
    case Method::options: return "OPTIONS";
    default: return "OTHER";
  }
}

// Splits the target at the first question mark. "/api/tree?path=%2Ftmp" gives the path "/api/tree"
// and the query "path=%2Ftmp": the path is decoded here, the query stays encoded. Without a
// question mark the whole target is the path and the query stays empty.
Request to_request(const http::request_header<>& head) {
  Request request;
  request.method = to_method(head.method());
  std::string_view target = head.target();
  auto mark = target.find('?');
  request.path = percent_decode(target.substr(0, mark));
  if (mark != std::string_view::npos) request.query = std::string(target.substr(mark + 1));
  for (const auto& field : head) {
    std::string name(field.name_string());
    // Header names ignore case, so they are stored in lower case for lookup. The cast to unsigned
    // char is needed because tolower is undefined for negative values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    request.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  return request;
}

// The status line and header block of a response with a known length. Written by hand: it is
// the whole per-request cost of sending a file from memory.
std::string response_head(const Response& response, std::size_t length, unsigned version, bool keep_alive) {
  std::string head;
  head.reserve(160);
  head.append(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ")
      .append(std::to_string(response.status))
      .append(" ")
      .append(http::obsolete_reason(static_cast<http::status>(response.status)))
      .append("\r\n");
  if (!response.content_type.empty()) head.append("content-type: ").append(response.content_type).append("\r\n");
  head.append(kReferrerPolicyField).append(": ").append(kNoReferrer).append("\r\n");
  for (const auto& [name, value] : response.headers) head.append(name).append(": ").append(value).append("\r\n");
  head.append("content-length: ").append(std::to_string(length)).append("\r\n");
  // HTTP/1.0 closes by default and HTTP/1.1 keeps the connection, so a connection field is sent
  // only when the choice differs from the version's default.
  if (version == 10 && keep_alive) head.append("connection: keep-alive\r\n");
  if (version != 10 && !keep_alive) head.append("connection: close\r\n");
  return head.append("\r\n");
}

// Answers a request that cannot be read on, then the connection closes.
awaitable<void> refuse(beast::tcp_stream& stream, http::status status) {
  http::response<http::string_body> bad{status, 11};
  bad.set(http::field::content_type, "text/plain; charset=utf-8");
  bad.set(kReferrerPolicyField, kNoReferrer);
  bad.body() = "bad request";
  bad.keep_alive(false);
  // Must follow the body assignment, since it derives the content length from it: 11 bytes here.
  bad.prepare_payload();
  co_await http::async_write(stream, bad, kAsResult);
}

// Tells a connection that ended, timed out or was cancelled from one that sent something
// malformed. The first kind is dropped silently, the second gets an answer through refuse.
bool is_transport_end(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == beast::error::timeout || ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::operation_aborted;
}

}  // namespace

// Must be owned by a shared_ptr, because accept_loop and serve call shared_from_this to keep it
// alive while they are suspended.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(Runtime& runtime_, std::shared_ptr<AppState> state_, Router router_)
      : runtime(runtime_),
        state(std::move(state_)),
        router(std::move(router_)),
        acceptor(runtime.io()),
        log(logger("sorvel")) {}

  // A plain reference: the run time has to outlive this object.
  Runtime& runtime;
  std::shared_ptr<AppState> state;
  Router router;
  tcp::acceptor acceptor;
  std::shared_ptr<spdlog::logger> log;

  awaitable<void> accept_loop();
  awaitable<void> serve(tcp::socket socket);
  awaitable<Response> dispatch(const Route& route, Request& request);
  awaitable<void> stream_body(beast::tcp_stream& stream, Response& response, unsigned version);
};

awaitable<void> Server::Impl::accept_loop() {
  auto self = shared_from_this();
  for (;;) {
    // The new socket belongs to the context that next_io returns, not necessarily the acceptor's,
    // and its coroutine is spawned on that executor.
    auto [ec, socket] = co_await acceptor.async_accept(runtime.next_io(), kAsResult);
    if (ec == asio::error::operation_aborted) co_return;
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
        ec == asio::error::connection_aborted) {
      // Out of descriptors: back off briefly instead of spinning; established connections go on.
      log->warn("accept failed: {}", ec.message());
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kAsResult);
      continue;
    }
    // Any other error ends accepting for good; connections already being served carry on.
    if (ec) {
      log->error("server exited: {}", ec.message());
      co_return;
    }
    // Sends small writes at once instead of letting the system gather them. A failure here is
    // ignored, as the connection works without it.
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(socket.get_executor(), serve(std::move(socket)), [log = log](std::exception_ptr failure) {
      // The connection is gone with its coroutine; the other clients go on.
      if (!failure) return;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        log->error("connection failed: {}", e.what());
      }
    });
  }
}

awaitable<Response> Server::Impl::dispatch(const Route& route, Request& request) {
  // Turns a handler's exception into a 500 answer, so the connection survives it. The captures are
  // references, which hold because dispatch waits for the result in both branches.
  auto run = [&]() -> Response {
    try {
      return route.handler(request, *state);
    } catch (const std::exception& e) {
      log->error("handler failed: {} {}: {}", method_name(request.method), request.path, e.what());
      return text_response(500, "internal error");
    }
  };
  // Handlers that may block leave the I/O threads free by running on the pool. With
  // blocking_pool_with_query this applies only when the request has a query; otherwise the handler
  // runs in place.
  if (route.runs == Runs::blocking_pool ||
      (route.runs == Runs::blocking_pool_with_query && !request.query.empty()))
    co_return co_await asio::co_spawn(
        runtime.blocking(), [&]() -> awaitable<Response> { co_return run(); }, use_awaitable);
  co_return run();
}

awaitable<void> Server::Impl::stream_body(beast::tcp_stream& stream, Response& response, unsigned version) {
  http::response<http::empty_body> head{static_cast<http::status>(response.status), version};
  if (!response.content_type.empty()) head.set(http::field::content_type, response.content_type);
  head.set(kReferrerPolicyField, kNoReferrer);
  for (const auto& [name, value] : response.headers) head.insert(name, value);
  head.keep_alive(true);
  // The total length is unknown in advance, so chunk framing marks where the body ends.
  head.chunked(true);
  http::response_serializer<http::empty_body> serializer{head};
  // A stream may stay quiet for longer than the read timeout, so the deadline set in serve must be
  // lifted.
  stream.expires_never();
  auto [ec, n] = co_await http::async_write_header(stream, serializer, kAsResult);
  if (ec) co_return;
  // A read completes only when the client goes away (or sends something it should not).
  auto client_gone = [&]() -> awaitable<void> {
    char byte;
    co_await stream.async_read_some(asio::buffer(&byte, 1), kAsResult);
  };
  for (;;) {
    // Whichever side finishes first cancels the other. Index 1 means the client read completed,
    // and the stream is given up without a closing chunk.
    auto next = co_await (response.stream->next() || client_gone());
    if (next.index() == 1) co_return;
    auto& chunk = std::get<0>(next);
    // An empty optional is the regular end: the final zero-length chunk tells the client that the
    // body is complete.
    if (!chunk) {
      co_await asio::async_write(stream, http::make_chunk_last(), kAsResult);
      co_return;
    }
    auto [write_ec, written] = co_await asio::async_write(stream, http::make_chunk(asio::buffer(*chunk)), kAsResult);
    if (write_ec) co_return;
  }
}

awaitable<void> Server::Impl::serve(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  // Lives across requests, because a read may already have taken in bytes of the next one.
  beast::flat_buffer buffer(kReadBufferLimit);
  for (;;) {
    // A parser handles a single message, so each round needs a new one. It starts without a body
    // type, since the body is read only once the route has accepted the request.
    http::request_parser<http::empty_body> head_parser;
    head_parser.header_limit(kHeaderLimit);
    head_parser.body_limit(boost::none);  // the declared length is judged per route below
    // Nothing renews this deadline before the body is read, so head and body share the 60 seconds.
    stream.expires_after(kReadTimeout);
    auto [ec, n] = co_await http::async_read_header(stream, buffer, head_parser, kAsResult);
    if (ec) {
      // Malformed or oversized head: answer once, then drop the connection.
      if (!is_transport_end(ec))
        co_await refuse(stream, ec == http::error::header_limit || ec == http::error::buffer_overflow
                                    ? http::status::request_header_fields_too_large
                                    : http::status::bad_request);
      break;
    }
    const auto& head = head_parser.get();
    // On a connection that is reused, the end of this request must be certain before anything
    // after it is read.
    if (has_ambiguous_framing(head)) {
      co_await refuse(stream, http::status::bad_request);
      break;
    }
    const unsigned version = head.version();
    // A chunked request declares no length and so counts as having a body; a content length of 0
    // does not.
    const bool has_body = head_parser.chunked() || (head_parser.content_length() && *head_parser.content_length() > 0);
    bool keep_alive = head.keep_alive();
    // Copied, like version and keep_alive above, because head refers into head_parser, which is
    // moved from when the body is read.
    Request request = to_request(head);

    Response response;
    bool body_read = !has_body;
    auto match = router.match(request.path, request.method);
    if (std::holds_alternative<Router::NotFound>(match)) {
      response = empty_response(404);
    } else if (std::holds_alternative<Router::MethodNotAllowed>(match)) {
      response = empty_response(405);
    } else {
      auto& found = std::get<Router::Found>(match);
      request.wildcard = std::move(found.wildcard);
      std::optional<Response> refusal;
      // Runs before the body is read, so a refused request costs no body buffer and its handler is
      // not called.
      if (found.route->access == Access::guarded) refusal = guard(request, state->token);
      if (refusal) {
        response = std::move(*refusal);
      } else if (head_parser.content_length() && *head_parser.content_length() > kBodyLimit) {
        response = text_response(413, "length limit exceeded");
      } else {
        bool body_ok = true;
        if (has_body) {
          // Such a client holds its body back until told to go on. Asking only now means that a
          // request refused above never gets that signal.
          if (auto expect = head[http::field::expect]; beast::iequals(expect, "100-continue")) {
            http::response<http::empty_body> go_on{http::status::continue_, version};
            co_await http::async_write(stream, go_on, kAsResult);
          }
          // Takes over the parsed head and continues with the body, starting with what is already
          // in the buffer.
          http::request_parser<http::string_body> body_parser(std::move(head_parser));
          // Needed besides the check of the declared length, because a chunked body shows its size
          // only while it arrives.
          body_parser.body_limit(kBodyLimit);
          auto [body_ec, body_n] = co_await http::async_read(stream, buffer, body_parser, kAsResult);
          if (body_ec == http::error::body_limit) {
            response = text_response(413, "length limit exceeded");
            body_ok = false;
          } else if (body_ec) {
            // Cut off mid-body or timed out: nothing sensible to answer. A body that does not parse
            // (bad chunk, trailer too large) is refused.
            if (!is_transport_end(body_ec)) co_await refuse(stream, http::status::bad_request);
            break;
          } else {
            request.body = std::move(body_parser.get().body());
            body_read = true;
          }
        }
        if (body_ok) response = co_await dispatch(*found.route, request);
      }
    }
    if (!body_read) keep_alive = false;  // the unread body would be taken for the next request
    log->debug("{} {} {}", method_name(request.method), request.path, response.status);

    // A streamed answer takes over the connection, which closes afterwards whatever keep_alive
    // says.
    if (response.stream) {
      co_await stream_body(stream, response, version);
      break;
    }
    // Gives the write its own 60 seconds, whatever reading and the handler used up.
    stream.expires_after(kReadTimeout);
    std::vector<asio::const_buffer> message{asio::buffer(response.body)};
    // Shared parts replace the plain body and are sent from where they lie, without being joined.
    // The buffers only point at them, so response must live until the write is done.
    if (!response.shared_body.empty()) {
      message.clear();
      for (const auto& part : response.shared_body) message.push_back(asio::buffer(*part));
    }
    // Measured before the head joins the list, so that it counts body bytes only: parts of 10 and
    // 5 bytes give a content length of 15.
    const std::string head_text = response_head(response, asio::buffer_size(message), version, keep_alive);
    message.insert(message.begin(), asio::buffer(head_text));
    auto [write_ec, written] = co_await asio::async_write(stream, message, kAsResult);
    if (write_ec || !keep_alive) break;
  }
  boost::system::error_code ignored;
  // Tells the client that nothing more follows. An error is ignored, since the connection is
  // ending either way.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Each setup step runs only if the ones before it succeeded, so ec holds the first failure. On
// failure no coroutine has been started and the acceptor goes away with impl.
std::expected<std::shared_ptr<Server>, std::string> Server::start(Runtime& runtime,
                                                                  std::shared_ptr<AppState> state,
                                                                  Router router, std::uint16_t port) {
  auto impl = std::make_shared<Impl>(runtime, std::move(state), std::move(router));
  const tcp::endpoint wanted(asio::ip::make_address_v4("127.0.0.1"), port);
  boost::system::error_code ec;
  impl->acceptor.open(wanted.protocol(), ec);
  // Set before bind, where it takes effect, so that a restart can take the port while old
  // connections to it are still winding down.
  if (!ec) impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(wanted, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  auto server = std::make_shared<Server>();
  // Asked of the acceptor rather than copied from wanted, because with port 0 the system chooses
  // the real port during bind.
  server->endpoint_ = impl->acceptor.local_endpoint();
  server->impl_ = impl;
  asio::co_spawn(impl->acceptor.get_executor(), impl->accept_loop(), asio::detached);
  return server;
}

}  // namespace sorvel::server
