#pragma once
// history.json in the data directory.
#include <expected>
#include <filesystem>
#include <system_error>

#include "settings/history.hpp"

namespace sorvel {

inline constexpr const char* kHistoryFileName = "history.json";

// The history the program starts with; empty when the file is missing, unreadable or invalid.
History load_history(const std::filesystem::path& data_dir);

std::expected<void, std::error_code> save_history(const std::filesystem::path& data_dir,
                                                  const History& history);

}  // namespace sorvel
