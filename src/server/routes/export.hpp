#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// POST /api/export/dir: writes a folder as a static site, on the blocking pool.
void add_export_routes(Router& router);

}  // namespace sorvel::server
