#pragma once
#include <filesystem>

#include "settings/history.hpp"

namespace sorvel {
History load_history(const std::filesystem::path& data_dir);
}  // namespace sorvel
