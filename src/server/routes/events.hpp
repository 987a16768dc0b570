#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// GET /events: server-sent events announcing changes of the current document.
void add_event_routes(Router& router);

}  // namespace sorvel::server
