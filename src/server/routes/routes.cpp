/*
 * Assembles the route table by passing one router through each family's add function and handing
 * it back by value; the server takes it over at start. A new family must be added here to be
 * reachable.
 */
#include "server/routes/routes.hpp"

#include "server/routes/assoc.hpp"
#include "server/routes/config.hpp"
#include "server/routes/document.hpp"
#include "server/routes/events.hpp"
#include "server/routes/export.hpp"
#include "server/routes/fs.hpp"
#include "server/routes/history.hpp"
#include "server/routes/static_files.hpp"
#include "server/routes/tree.hpp"

namespace sorvel::server {

Router build_router() {
  Router router;
  add_static_file_routes(router);
  add_document_routes(router);
  add_event_routes(router);
  add_config_routes(router);
  add_assoc_routes(router);
  add_history_routes(router);
  add_tree_routes(router);
  add_fs_routes(router);
  add_export_routes(router);
  return router;
}

}  // namespace sorvel::server
