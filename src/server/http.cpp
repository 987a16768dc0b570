/*
 * Finds request headers and builds simple responses. Names are compared byte for byte, and the
 * first of several equal ones is returned.
 */
#include "server/http.hpp"

namespace sorvel::server {

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

Response text_response(unsigned status, std::string body) {
  return Response{.status = status, .content_type = "text/plain; charset=utf-8", .body = std::move(body)};
}

Response empty_response(unsigned status) { return Response{.status = status}; }

}  // namespace sorvel::server
