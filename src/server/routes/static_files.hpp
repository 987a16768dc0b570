#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET "/" (the page) and GET "/assets/{*path}" (its files); both open to everyone.
void add_static_file_routes(Router& router);

}  // namespace sorvel::server
