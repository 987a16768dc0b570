/*
 * Answers the history endpoints from the shared AppState: it reads the recent entries and one
 * saved position, and changes either. Each handler first turns the query or JSON body into typed
 * values and returns the parse error as its response if that fails. Changes go through
 * change_history, whose failure becomes an I/O error answer, or through change_history_or_warn,
 * whose outcome does not reach the client. Opening a folder also sets state.opened_folder.
 */
#include "server/routes/history.hpp"

#include "app/app_state.hpp"
#include "app/change_history.hpp"
#include "file/path_guard.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace fs = std::filesystem;

namespace {

struct RecentFolderPayload {
  std::string path;
  static RecentFolderPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "path")};
  }
};

// A body without an anchor is accepted; path and scrollRatio must be present.
struct PositionPayload {
  std::string path;
  std::optional<std::string> anchor;
  double scrollRatio;
  static PositionPayload from_json(const nlohmann::json& json) {
    return {required_field<std::string>(json, "path"), optional_field<std::string>(json, "anchor"),
            required_field<double>(json, "scrollRatio")};
  }
};

Response get_history(Request& request, AppState& state) {
  auto query = Query::parse(request, {"path"});
  if (!query) return std::move(query.error());
  auto path = query->get("path");
  // Both values are copied out inside the callback, so the JSON below is built without touching
  // the shared history.
  auto [recent, position] = state.history.with([&](const History& history) {
    return std::pair(history.recent, path ? find_position(history, *path) : std::nullopt);
  });
  auto entries = nlohmann::ordered_json::array();
  for (const auto& entry : recent) entries.push_back(to_json(entry));
  // Position is null both when the query names no path and when nothing is stored for it.
  return json_response(nlohmann::ordered_json{
      {"position", position ? to_json(*position) : nlohmann::ordered_json(nullptr)},
      {"recent", std::move(entries)},
  });
}

Response post_recent_folder(Request& request, AppState& state) {
  auto payload = json_body<RecentFolderPayload>(request);
  if (!payload) return std::move(payload.error());
  // A path that cannot be resolved ends here, before the opened folder or the history changes.
  auto canonical = canonical_path(payload->path);
  if (!canonical) return error_response(ServiceError::io(canonical.error()));
  const fs::path& folder = *canonical;
  // Set before the history is written: the folder counts as opened, and the answer is ok, even if
  // recording it fails.
  state.opened_folder.set(folder);
  change_history_or_warn(state, [&](History& history) { record_recent(history, folder, "folder", {}); });
  return ok_response();
}

Response delete_recent(Request& request, AppState& state) {
  auto query = Query::parse(request, {"path"});
  if (!query) return std::move(query.error());
  auto saved = change_history(state, [&](History& history) { forget_recent(history, query->get("path")); });
  if (!saved) return error_response(ServiceError::io(saved.error()));
  return ok_response();
}

Response post_position(Request& request, AppState& state) {
  auto payload = json_body<PositionPayload>(request);
  if (!payload) return std::move(payload.error());
  // The anchor is moved out of the payload, so this callback is good for one run.
  auto saved = change_history(state, [&](History& history) {
    remember_position(history, payload->path, std::move(payload->anchor), payload->scrollRatio);
  });
  if (!saved) return error_response(ServiceError::io(saved.error()));
  return ok_response();
}

}  // namespace

void add_history_routes(Router& router) {
  router.add(Method::get, "/api/history", get_history);
  // The changes write history.json.
  router.add(Method::post, "/api/history/recent", post_recent_folder, Access::guarded, Runs::blocking_pool);
  router.add(Method::del, "/api/history/recent", delete_recent, Access::guarded, Runs::blocking_pool);
  router.add(Method::post, "/api/position", post_position, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
