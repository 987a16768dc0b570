#pragma once
// A small blocking HTTP/1.1 client for tests against the real service on 127.0.0.1.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sorvel::test {

struct HttpReply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;  // Host is added unless given
  std::string body;
  bool with_host = true;
};

// One request on a fresh connection. Throws std::runtime_error on transport failures.
HttpReply http_request(std::uint16_t port, const HttpRequest& request,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Convenience: GET with the token header set.
HttpReply http_get(std::uint16_t port, const std::string& target, const std::string& token = {});
HttpReply http_post_json(std::uint16_t port, const std::string& target, const std::string& json,
                         const std::string& token);

// Raw bytes in, everything the server sends until it closes (or the timeout) out.
std::string raw_exchange(std::uint16_t port, const std::string& bytes,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace sorvel::test
