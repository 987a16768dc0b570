#pragma once
// Content negotiation for the one coding we send besides identity.
#include "server/http.hpp"

namespace sorvel::server {

// Whether the request's Accept-Encoding lists gzip (or "x-gzip", or "*" without gzip named) with a
// weight above zero. Identity is always acceptable, so anything unclear counts as "no".
bool accepts_gzip(const Request& request);

}  // namespace sorvel::server
