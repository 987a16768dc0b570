#pragma once
#include "file/load_document.hpp"
#include "server/service_error.hpp"

namespace sorvel::server {

// 404 "file does not exist: <path>", 400 "not a file: <path>", 400 with why a path is unusable, 500 with
// the system's text.
ServiceError to_service_error(const LoadError& error);

}  // namespace sorvel::server
