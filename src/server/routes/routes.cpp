#include "server/routes/routes.hpp"

#include "server/routes/static_files.hpp"

namespace sorvel::server {

Router build_router() {
  Router router;
  add_static_file_routes(router);
  return router;
}

}  // namespace sorvel::server
