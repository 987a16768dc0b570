#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET and POST /api/assoc: sorvel as the desktop's default application for Markdown files.
void add_assoc_routes(Router& router);

}  // namespace sorvel::server
