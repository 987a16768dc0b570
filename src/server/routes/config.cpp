#include "server/routes/config.hpp"

#include <mutex>

#include "app/app_state.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"
#include "settings/settings_store.hpp"

namespace sorvel::server {

std::expected<Settings, std::error_code> update_settings(
    AppState& state, const std::function<Settings(const Settings& live)>& next) {
  static std::mutex one_update_at_a_time;
  std::lock_guard serialised(one_update_at_a_time);
  Settings updated = normalize_settings(next(state.settings.get()));
  if (auto saved = save_settings(state.data_dir, updated); !saved) return std::unexpected(saved.error());
  state.settings.set(updated);
  return updated;
}

namespace {

Response get_config(Request&, AppState& state) {
  return json_response(state.settings.get().to_json());
}

// The page posts its whole copy of the settings; the association map is never the page's to change.
Response post_config(Request& request, AppState& state) {
  auto posted = json_body<Settings>(request);
  if (!posted) return std::move(posted.error());
  auto updated = update_settings(state, [&](const Settings& live) {
    Settings next = std::move(*posted);
    next.assocCaptured = live.assocCaptured;
    return next;
  });
  if (!updated) return error_response(ServiceError::io(updated.error()));
  return json_response(updated->to_json());
}

}  // namespace

void add_config_routes(Router& router) {
  router.add(Method::get, "/api/config", get_config);
  router.add(Method::post, "/api/config", post_config, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
