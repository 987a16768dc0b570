/*
 * Loads the settings in steps: read, parse, normalise, then migrate the old exclusion list,
 * falling back to the defaults if reading or parsing fails. Saving writes the given values as they
 * are, without normalising them.
 */
#include "settings/settings_store.hpp"

#include "settings/data_file.hpp"
#include "util/json_fields.hpp"
#include "util/log.hpp"

namespace sorvel {

namespace {

constexpr const char* kLogTarget = "sorvel::settings::storage";

// Turns both kinds of exception into their message, so that load_settings can log it.
std::expected<Settings, std::string> parse_settings(const std::string& text) {
  try {
    return Settings::from_json(nlohmann::json::parse(text));
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(e.what());
  } catch (const JsonFieldError& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace

Settings load_settings(const std::filesystem::path& data_dir) {
  auto file = data_dir / kSettingsFileName;
  auto text = read_data_file(file);
  if (!text) return default_settings();

  auto parsed = parse_settings(*text);
  if (!parsed) {
    logger(kLogTarget)
        ->warn("invalid config.json, using defaults path=\"{}\" error=\"{}\"", file.string(), parsed.error());
    return default_settings();
  }

  Settings settings = normalize_settings(std::move(*parsed));
  // Comparing after normalisation lets a legacy list with stray spaces or repeats match too. The
  // order of names counts, and a list with one name changed is left alone.
  if (settings.treeExclude == legacy_tree_exclude()) {
    settings.treeExclude = default_tree_exclude();
    logger(kLogTarget)->info("migrated legacy default treeExclude list");
    // A failed save is only logged: the caller still gets the migrated list, and the next load
    // finds the old one and tries again.
    if (auto saved = save_settings(data_dir, settings); !saved)
      logger(kLogTarget)->warn("failed to persist migrated config error=\"{}\"", saved.error().message());
  }
  return settings;
}

std::expected<void, std::error_code> save_settings(const std::filesystem::path& data_dir,
                                                   const Settings& settings) {
  return write_data_file(data_dir, kSettingsFileName, pretty_json(settings.to_json()));
}

}  // namespace sorvel
