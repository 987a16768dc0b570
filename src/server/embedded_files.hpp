#pragma once
// The page and its static files, compressed into the executable.
#include <string_view>

#include "server/embedded_assets.hpp"
#include "server/http.hpp"

namespace sorvel::server {

inline constexpr std::string_view kProgramVersion = "0.1.1";

// One embedded file. For the page, the version placeholder is filled in and the
// content-security-policy header is added.
Response serve_embedded(std::string_view name, bool is_page);

}  // namespace sorvel::server
