#pragma once
#include <expected>
#include <functional>
#include <system_error>

#include "server/router.hpp"
#include "settings/settings.hpp"

namespace sorvel::server {

// GET and POST /api/config.
void add_config_routes(Router& router);

// Builds the next record from the live one, normalises it, writes config.json and only then makes
// it live; the new live record, or the save error with the live record unchanged. Updates run one
// at a time, so the file and the live record always end up agreeing.
std::expected<Settings, std::error_code> update_settings(
    AppState& state, const std::function<Settings(const Settings& live)>& next);

}  // namespace sorvel::server
