#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET /api/tree: lists a folder and makes it the opened folder.
void add_tree_routes(Router& router);

}  // namespace sorvel::server
