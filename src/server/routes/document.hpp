#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET /api/document, GET /api/source, POST /api/preview, POST /api/save, GET /api/assets.
void add_document_routes(Router& router);

}  // namespace sorvel::server
