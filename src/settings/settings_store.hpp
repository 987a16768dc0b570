#pragma once
#include <filesystem>

#include "settings/settings.hpp"

namespace sorvel {
Settings load_settings(const std::filesystem::path& data_dir);
}  // namespace sorvel
