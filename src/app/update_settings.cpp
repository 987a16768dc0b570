/*
 * Runs a caller's edit on the live settings, then normalises, saves and publishes the result.
 */
#include "app/update_settings.hpp"

#include <mutex>

#include "app/app_state.hpp"
#include "settings/settings_store.hpp"

namespace sorvel {

std::expected<Settings, std::error_code> update_settings(
    AppState& state, const std::function<Settings(const Settings& live)>& next) {
  // Taken before the read, or two edits could start from the same record and one be lost.
  std::lock_guard one_update_at_a_time(state.settings_writer);
  Settings updated = normalize_settings(next(state.settings.get()));
  if (auto saved = save_settings(state.data_dir, updated); !saved) return std::unexpected(saved.error());
  state.settings.set(updated);
  return updated;
}

}  // namespace sorvel
