#pragma once
// File operations stay inside the folder the user opened.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace sorvel {

// Absolute, with every symbolic link resolved. A path with a NUL byte in it is refused rather than
// resolved up to that byte, which would name some other file.
std::expected<std::filesystem::path, std::error_code> canonical_path(const std::filesystem::path& path);

// Component-wise: "/a/bc" is not inside "/a/b". Both paths absolute and canonical.
bool is_same_or_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The canonical form of `requested` when it is the opened folder or lies inside it. Errors are
// texts for the service's error mapping: "no folder opened", "path is outside the opened folder: …"
// or the system's text when a path cannot be resolved.
std::expected<std::filesystem::path, std::string> guard_path(
    const std::optional<std::filesystem::path>& opened_folder, const std::filesystem::path& requested);

// A path as the page shows it: UTF-8, invalid bytes replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace sorvel
