#pragma once
// The data files (settings, history): read whole, written pretty-printed and replaced atomically.
#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace sorvel {

// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_data_file(const std::filesystem::path& file);

// Two-space indentation, one member or element per line, "[]" and "{}" when empty, no newline at
// the end; invalid UTF-8 in texts is replaced.
std::string pretty_json(const nlohmann::ordered_json& json);

// Creates `dir` with its parents and replaces `name` there in one step, through a temporary file
// named `name` + "." + six random characters + ".tmp". On failure `name` keeps its previous content.
std::expected<void, std::error_code> write_data_file(const std::filesystem::path& dir, std::string_view name,
                                                     std::string_view bytes);

}  // namespace sorvel
