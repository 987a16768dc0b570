#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// POST /api/fs/create, delete, rename, reveal, copy and move, all confined to the opened folder.
void add_fs_routes(Router& router);

}  // namespace sorvel::server
