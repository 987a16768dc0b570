/*
 * Maps the reasons a document cannot be loaded to the service's error answers, so that callers
 * report the same failure alike.
 */
#include "server/routes/load_error_response.hpp"

namespace sorvel::server {

ServiceError to_service_error(const LoadError& error) {
  switch (error.kind) {
    case LoadError::Kind::path_not_found:
      return ServiceError::not_found("file does not exist: " + error.detail);
    case LoadError::Kind::not_a_file:
      return ServiceError::bad_request("not a file: " + error.detail);
    case LoadError::Kind::invalid_path:
      return ServiceError::bad_request(error.detail);
    case LoadError::Kind::io:
      return ServiceError::io(error.detail);
  }
  // Reached only by a kind outside the cases above, which then counts as an I/O error.
  return ServiceError::io(error.detail);
}

}  // namespace sorvel::server
