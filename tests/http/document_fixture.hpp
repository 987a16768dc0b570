/*
 * Starts the service inside the test process next to a temporary folder and wraps its HTTP
 * interface, so that a test reads as files written, requests sent and answers compared. Requests
 * made through the fixture carry the service's token. A test writes into the folder first and then
 * opens the file by its path, since the service reads it from disk. The free function above the
 * fixture is for answers that do not end by themselves and needs no fixture.
 */
#pragma once
// The in-process service with a folder of documents, and short ways to call the document API.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/http_client.hpp"
#include "support/in_process_service.hpp"
#include "unit/temp_dir.hpp"
#include "util/text.hpp"

namespace sorvel::test {

// Sends `request` and collects what arrives during `duration`, however long the answer goes on.
inline std::string receive_for(std::uint16_t port, const std::string& request,
                               std::chrono::milliseconds duration) {
  // Fixed before connecting, so the time for connecting and sending counts towards the duration.
  const auto end = std::chrono::steady_clock::now() + duration;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  // Goes on only if one call took the whole request. MSG_NOSIGNAL turns a closed connection into
  // an error result instead of a signal that would end the test program.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd pfd{fd, POLLIN, 0};
      // Each wait gets just the time that is left, so a steady trickle of data cannot stretch the
      // total. Less than a millisecond is rounded down to 0 and ends the loop.
      if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // 0 means that the service closed the connection, a negative value an error; either way the
      // text received so far is the result.
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return received;
}

// Members are destroyed in reverse order, so the service goes first and the folder is still there
// while it shuts down.
class DocumentService : public ::testing::Test {
 protected:
  testing::TempDir docs;
  InProcessService service;

  HttpReply get(const std::string& target) { return http_get(service.port(), target, service.token()); }
  HttpReply post(const std::string& target, const nlohmann::json& body) {
    return http_post_json(service.port(), target, body.dump(), service.token());
  }
  HttpReply open(const std::filesystem::path& path) {
    return get("/api/document?path=" + percent_encode(path.string()));
  }
  // Opens the file and answers its DocumentInfo; fails the test when that does not work.
  nlohmann::ordered_json open_ok(const std::filesystem::path& path) {
    auto reply = open(path);
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return nlohmann::ordered_json::parse(reply.body);
  }
  static nlohmann::ordered_json body(const HttpReply& reply) {
    return nlohmann::ordered_json::parse(reply.body);
  }
  // Makes an object with this one field. Tests compare it with the whole body, so an extra field
  // in an error answer would fail them.
  static nlohmann::json error(const std::string& text) { return {{"error", text}}; }
};

}  // namespace sorvel::test
