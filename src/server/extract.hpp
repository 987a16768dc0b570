#pragma once
// Argument extraction for handlers. A refusal comes back as the Response to send: plain-text
// reasons with 415 (not JSON), 400 (malformed JSON or query) and 422 (wrong fields or types).
#include <nlohmann/json.hpp>

#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/http.hpp"
#include "util/json_fields.hpp"

namespace sorvel::server {

std::expected<nlohmann::json, Response> parse_json_body(const Request& request);

// T provides `static T from_json(const nlohmann::json&)`, reading its fields with
// required_field / optional_field.
template <class T>
std::expected<T, Response> json_body(const Request& request) {
  auto json = parse_json_body(request);
  if (!json) return std::unexpected(std::move(json.error()));
  try {
    return T::from_json(*json);
  } catch (const JsonFieldError& e) {
    return std::unexpected(text_response(422, std::string("Failed to deserialize the JSON body: ") + e.what()));
  }
}

// Query parameters, form-decoded. Only the named fields are kept; a named field given twice is a
// refusal (400); other parameters are ignored.
class Query {
 public:
  static std::expected<Query, Response> parse(const Request& request,
                                              std::initializer_list<std::string_view> fields);
  std::optional<std::string> get(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace sorvel::server
