/*
 * Lists a folder for the client and, on success, makes it the opened folder in the shared state.
 */
#include "server/routes/tree.hpp"

#include "app/app_state.hpp"
#include "file/folder_tree.hpp"
#include "server/extract.hpp"
#include "server/json_response.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

namespace {

// The io case leaves the switch and shares the final return, which also covers a kind outside the
// enumerators.
ServiceError to_service_error(const FolderError& error) {
  switch (error.kind) {
    case FolderError::Kind::not_found:
      return ServiceError::not_found(error.text);
    case FolderError::Kind::not_a_folder:
      return ServiceError::bad_request(error.text);
    case FolderError::Kind::io:
      break;
  }
  return ServiceError::io(error.text);
}

Response get_tree(Request& request, AppState& state) {
  auto query = Query::parse(request, {"path"});
  if (!query) return std::move(query.error());
  auto path = query->get("path");
  if (!path) return text_response(400, "Failed to deserialize query string: missing field `path`");
  // The exclusions are copied out of the settings, so the folder walk does not run inside the
  // settings callback.
  auto excluded = state.settings.read([](const Settings& settings) { return settings.treeExclude; });
  auto listing = list_folder(*path, excluded);
  if (!listing) return error_response(to_service_error(listing.error()));
  // Set only after the listing succeeded, so a failed request leaves the previously opened folder
  // in place.
  state.opened_folder.set(listing->root);
  return json_response(to_json(listing->tree));
}

}  // namespace

void add_tree_routes(Router& router) {
  router.add(Method::get, "/api/tree", get_tree, Access::guarded, Runs::blocking_pool);
}

}  // namespace sorvel::server
