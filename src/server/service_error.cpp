/*
 * Chooses the status for errors given as text and turns errors into JSON answers.
 */
#include "server/service_error.hpp"

#include <array>
#include <string_view>

#include "server/json_response.hpp"

namespace sorvel::server {

// Only the start of the text counts: "already exists: a.md" gives 400, while "file is read-only:
// a.md" matches no prefix and gives 500.
ServiceError ServiceError::message(std::string text) {
  static constexpr std::array<std::string_view, 8> kUserMistakes = {
      "path is outside", "invalid name", "already exists", "not a folder",
      "no folder opened", "no parent",   "no file name",   "unsupported extension",
  };
  for (auto prefix : kUserMistakes)
    if (text.starts_with(prefix)) return {400, std::move(text)};
  return {500, std::move(text)};
}

Response error_response(const ServiceError& error) {
  return json_response(nlohmann::json{{"error", error.text()}}, error.status());
}

}  // namespace sorvel::server
