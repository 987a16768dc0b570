/*
 * Handles the request to export a folder: it reads source and destination from the body, takes the
 * excluded names from the settings, runs the export and answers with the numbers of exported and
 * skipped files. Reported failures are sorted into user mistakes and I/O errors by their text.
 */
#include "server/routes/export.hpp"

#include <array>

#include "app/app_state.hpp"
#include "export/export_directory.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace {

struct ExportDirPayload {
  std::string root, dest;
  static ExportDirPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "root"), required_field<std::string>(json, "dest")};
  }
};

// A missing or unsuitable source and a destination inside it are the user's to fix.
ServiceError export_error(std::string message) {
  // Matched as substrings of the exporter's messages: "does not exist", "is not a directory",
  // "inside the source directory". Rewording those messages there turns a bad request into an I/O
  // error here.
  constexpr std::array<std::string_view, 3> kUserMistakes = {"不存在", "不是目录", "源目录内"};
  for (auto marker : kUserMistakes)
    if (message.find(marker) != std::string::npos) return ServiceError::bad_request(std::move(message));
  return ServiceError::io(std::move(message));
}

// Runs on the blocking pool: an export reads and writes whole folders.
Response post_export_dir(Request& request, AppState& state) {
  auto payload = json_body<ExportDirPayload>(request);
  if (!payload) return std::move(payload.error());
  // The lambda returns the list by value, so a long export keeps working with its own copy.
  auto excluded = state.settings.read([](const Settings& settings) { return settings.treeExclude; });
  try {
    auto summary = export_directory(payload->root, payload->dest, excluded);
    if (!summary) return error_response(export_error(std::move(summary.error())));
    return json_response(
        nlohmann::ordered_json{{"exported", summary->exported}, {"skipped", summary->skipped}});
  } catch (const std::exception& e) {
    return error_response(ServiceError::io(std::string("export failed: ") + e.what()));
  }
}

}  // namespace

void add_export_routes(Router& router) {
  router.add(Method::post, "/api/export/dir", post_export_dir, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
