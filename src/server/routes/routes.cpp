#include "server/routes/routes.hpp"

#include "server/routes/document.hpp"
#include "server/routes/events.hpp"
#include "server/routes/static_files.hpp"

namespace sorvel::server {

Router build_router() {
  Router router;
  add_static_file_routes(router);
  add_document_routes(router);
  add_event_routes(router);
  return router;
}

}  // namespace sorvel::server
