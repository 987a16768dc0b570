/*
 * Serves the embedded page and its assets; Access::open exempts both routes from the guard that
 * the connection loop applies to guarded ones.
 */
#include "server/routes/static_files.hpp"

#include "server/embedded_files.hpp"

namespace sorvel::server {

void add_static_file_routes(Router& router) {
  router.add(
      Method::get, "/", [](Request&, AppState&) { return serve_embedded("index.html", true); },
      Access::open);
  router.add(
      Method::get, "/assets/{*path}",
      [](Request& request, AppState&) { return serve_embedded("assets/" + request.wildcard, false); },
      Access::open);
}

}  // namespace sorvel::server
