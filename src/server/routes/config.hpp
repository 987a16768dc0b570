#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET and POST /api/config.
void add_config_routes(Router& router);

}  // namespace sorvel::server
