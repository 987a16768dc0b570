// Bad input never crashes or hangs the service.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <random>

#include "support/http_client.hpp"
#include "support/service_process.hpp"

namespace sorvel {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// GoogleTest builds a new fixture for each test, so every test starts with a fresh service.
class Robustness : public ::testing::Test {
 protected:
  test::HeadlessService service;
  tcp::endpoint endpoint() { return {asio::ip::make_address_v4("127.0.0.1"), service.port()}; }
};

TEST_F(Robustness, GarbageAndOversizedRequests) {
  // The fixed seed yields the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (int round = 0; round < 20; ++round) {
    std::string garbage(1 + random() % 4096, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    // The blank line ends the head, so the service has something complete to judge instead of
    // waiting for more. The answer is ignored, as the request at the end of the test shows whether
    // the service survived.
    test::raw_exchange(service.port(), garbage + "\r\n\r\n", std::chrono::seconds(2));
  }
  // A request line of over 100 KiB is expected to get the status for an oversized head, 431.
  auto long_line = test::raw_exchange(service.port(), "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(long_line.starts_with("HTTP/1.1 431")) << long_line.substr(0, 40);
  auto bad_version = test::raw_exchange(service.port(), "GET / HTTP/9.9\r\n\r\n");
  EXPECT_TRUE(bad_version.starts_with("HTTP/1.1 400")) << bad_version.substr(0, 40);
  EXPECT_EQ(test::http_get(service.port(), "/").status, 200u);
}

TEST_F(Robustness, ManyIdleConnectionsDoNotBlockOthers) {
  asio::io_context io;
  // Keeps the sockets open during the timed request. The test process needs more than 1000 file
  // descriptors for this. Declared after `io`, the sockets are also destroyed before it.
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 1000; ++i) {
    idle.emplace_back(io);
    idle.back().connect(endpoint());
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(test::http_get(service.port(), "/assets/app.css").status, 200u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Robustness, BodyCutOffMidway) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(endpoint());
  // Announces 1000 bytes but sends only the 8 of the opening key, so the service is left waiting
  // for the rest when the socket closes.
  std::string head = "POST /api/save HTTP/1.1\r\nHost: 127.0.0.1\r\nx-sorvel-token: " + service.token() +
                     "\r\ncontent-type: application/json\r\ncontent-length: 1000\r\n\r\n{\"path\":";
  asio::write(socket, asio::buffer(head));
  socket.close();
  EXPECT_EQ(test::http_get(service.port(), "/").status, 200u);
}

TEST_F(Robustness, ClientLeavingMidResponse) {
  for (int i = 0; i < 20; ++i) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(endpoint());
    asio::write(socket, asio::buffer(std::string("GET /assets/mermaid.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    char some[512];
    // Takes at most 512 bytes, enough to know that the response has begun before the client
    // leaves.
    socket.read_some(asio::buffer(some));
    socket.close();  // leaves megabytes unread
  }
  EXPECT_EQ(test::http_get(service.port(), "/assets/mermaid.js").status, 200u);
  EXPECT_EQ(service.stop(), 0);
}

TEST_F(Robustness, KeepAliveServesSeveralRequestsOnOneConnection) {
  // Both requests go out in one write, so the second may already be buffered while the first is
  // answered. Only the second asks for a close, which ends the exchange after two replies.
  std::string two = "GET /assets/icon.svg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                    "GET /assets/icon.svg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  auto replies = test::raw_exchange(service.port(), two);
  std::size_t count = 0;
  for (auto at = replies.find("HTTP/1.1 200"); at != std::string::npos; at = replies.find("HTTP/1.1 200", at + 1)) ++count;
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace sorvel
