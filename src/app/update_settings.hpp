#pragma once
// The one way the live settings change: through config.json first.
#include <expected>
#include <functional>
#include <system_error>

#include "settings/settings.hpp"

namespace sorvel {

struct AppState;

// Builds the next record from the live one, normalises it, writes config.json and only then makes
// it live; the new live record, or the save error with the live record unchanged. Updates run one
// at a time under the state's settings writer lock, so the file and the live record always end up
// agreeing; readers of the live record never wait for the disk.
std::expected<Settings, std::error_code> update_settings(
    AppState& state, const std::function<Settings(const Settings& live)>& next);

}  // namespace sorvel
