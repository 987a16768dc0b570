/*
 * Talks to a server on the loopback address, one new connection and io_context per call, so calls
 * share no state. http_request builds the message and parses the reply with Beast; http_get and
 * http_post_json only fill in a request for it. raw_exchange skips HTTP altogether and passes
 * bytes as they are.
 */
#include "support/http_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <stdexcept>

namespace sorvel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }
}  // namespace

HttpReply http_request(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds timeout) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(timeout);
  stream.connect(loopback(port));
  // 11 is Beast's notation for HTTP/1.1.
  http::request<http::string_body> message{http::string_to_verb(request.method), request.target, 11};
  if (request.with_host) message.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // set replaces a field of the same name, so a Host given by the caller wins over the default,
  // and of repeated names the last one stays.
  for (const auto& [name, value] : request.headers) message.set(name, value);
  message.body() = request.body;
  // Sets the length header from the body. POST is named so that an empty one still carries
  // Content-Length: 0.
  if (!request.body.empty() || request.method == "POST") message.prepare_payload();
  // A server may answer before reading the whole body (413) and close; its answer still counts.
  boost::system::error_code write_error;
  // The error code overload keeps a failed write from throwing. If no answer arrives either, the
  // read below throws.
  http::write(stream, message, write_error);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Beast stops at 8 MB for responses by default; beyond this higher limit the read throws.
  parser.body_limit(64 * 1024 * 1024);
  http::read(stream, buffer, parser);
  HttpReply reply;
  reply.status = parser.get().result_int();
  for (const auto& field : parser.get()) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A header sent twice keeps only its last value.
    reply.headers[name] = std::string(field.value());
  }
  reply.body = std::move(parser.get().body());
  return reply;
}

HttpReply http_get(std::uint16_t port, const std::string& target, const std::string& token) {
  HttpRequest request{.target = target};
  // An empty token sends no header at all, which lets a test make a request without one.
  if (!token.empty()) request.headers.emplace_back("x-sorvel-token", token);
  return http_request(port, request);
}

HttpReply http_post_json(std::uint16_t port, const std::string& target, const std::string& json,
                         const std::string& token) {
  HttpRequest request{.method = "POST", .target = target, .body = json};
  request.headers.emplace_back("content-type", "application/json");
  if (!token.empty()) request.headers.emplace_back("x-sorvel-token", token);
  return http_request(port, request);
}

std::string raw_exchange(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(loopback(port));
  // Write and read at once: a server that answers early and closes (a refused body) may stop
  // reading before all bytes are sent. Read until it closes, or give up at the deadline.
  std::string received;
  asio::async_write(socket, asio::buffer(bytes), [](const boost::system::error_code&, std::size_t) {});
  // With no completion condition this read ends only on an error, and the server's close counts as
  // one. run_for returns early once both operations are done.
  asio::async_read(socket, asio::dynamic_buffer(received), [](const boost::system::error_code&, std::size_t) {});
  io.run_for(timeout);
  return received;
}

}  // namespace sorvel::test
