#pragma once
#include <nlohmann/json.hpp>

#include "server/http.hpp"

namespace sorvel::server {

// Compact JSON; invalid UTF-8 in strings is replaced rather than failing.
Response json_response(const nlohmann::json& body, unsigned status = 200);
Response json_response(const nlohmann::ordered_json& body, unsigned status = 200);

// {"ok": true} with the members of `extra` merged in; keys come out in alphabetical order.
Response ok_response(const nlohmann::json& extra = nlohmann::json::object());

}  // namespace sorvel::server
