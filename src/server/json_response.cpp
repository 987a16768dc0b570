/*
 * Turns JSON values into complete responses; both public overloads go through one template, so
 * sorted and insertion-ordered objects are serialised under the same rules.
 */
#include "server/json_response.hpp"

namespace sorvel::server {

namespace {
template <class Json>
Response make(const Json& body, unsigned status) {
  return Response{.status = status,
                  .content_type = "application/json",
                  .body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}
}  // namespace

Response json_response(const nlohmann::json& body, unsigned status) { return make(body, status); }
Response json_response(const nlohmann::ordered_json& body, unsigned status) { return make(body, status); }

Response ok_response(const nlohmann::json& extra) {
  nlohmann::json body = {{"ok", true}};
  // A non-object `extra` adds nothing; a member named "ok" replaces the true set above.
  if (extra.is_object())
    for (const auto& [key, value] : extra.items()) body[key] = value;
  return json_response(body);
}

}  // namespace sorvel::server
