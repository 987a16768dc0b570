#pragma once
#include "server/router.hpp"

namespace sorvel::server {

// Every endpoint of the service, one family per file in this folder.
Router build_router();

}  // namespace sorvel::server
