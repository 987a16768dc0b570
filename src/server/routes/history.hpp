#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET /api/history, POST and DELETE /api/history/recent, POST /api/position.
void add_history_routes(Router& router);

}  // namespace sorvel::server
