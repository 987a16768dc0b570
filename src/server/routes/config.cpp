#include "server/routes/config.hpp"

#include "app/app_state.hpp"
#include "app/update_settings.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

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
