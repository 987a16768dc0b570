#pragma once
// Every API route passes the guard: the Host header must name the loopback host and the request
// must carry the run's token (header "x-sorvel-token" or the first "token" query piece).
#include <optional>
#include <string_view>

#include "server/http.hpp"

namespace sorvel::server {

// The refusal to send (403 or 401), or nothing when the request may pass.
std::optional<Response> guard(const Request& request, std::string_view token);

}  // namespace sorvel::server
