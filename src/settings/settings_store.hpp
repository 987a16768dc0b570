#pragma once
// config.json in the data directory.
#include <expected>
#include <filesystem>
#include <system_error>

#include "settings/settings.hpp"

namespace sorvel {

inline constexpr const char* kSettingsFileName = "config.json";

// The settings the program starts with: defaults when the file is missing or unreadable, defaults
// and a warning when it is invalid (the file is kept until the next save). A file that still holds
// the legacy exclusion list is migrated and written back.
Settings load_settings(const std::filesystem::path& data_dir);

std::expected<void, std::error_code> save_settings(const std::filesystem::path& data_dir,
                                                   const Settings& settings);

}  // namespace sorvel
