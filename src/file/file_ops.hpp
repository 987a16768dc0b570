#pragma once
// The file tree's operations: create, rename, copy, move, delete to the Trash, reveal. Every path is
// first checked against the opened folder; nothing is ever overwritten or deleted permanently.
// Errors are texts for the service's error mapping ("invalid name: …", "already exists: …", …,
// or the system's own text).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvel {

using OpenedFolder = std::optional<std::filesystem::path>;
using PathResult = std::expected<std::filesystem::path, std::string>;

// An empty file or a folder named `name` in `parent`; the new path.
PathResult create_entry(const OpenedFolder& opened, const std::filesystem::path& parent,
                        std::string_view name, bool is_dir);

// Gives `path` the name `new_name` in the same folder; the new path.
PathResult rename_entry(const OpenedFolder& opened, const std::filesystem::path& path,
                        std::string_view new_name);

// Copies `source` into the folder `destination` under its own name; the new path.
PathResult copy_entry(const OpenedFolder& opened, const std::filesystem::path& source,
                      const std::filesystem::path& destination);

// Moves `source` into the folder `destination`: one rename, or across volumes a copy followed by
// moving the source to the Trash; the new path.
PathResult move_entry(const OpenedFolder& opened, const std::filesystem::path& source,
                      const std::filesystem::path& destination);

std::expected<void, std::string> trash_entry(const OpenedFolder& opened, const std::filesystem::path& path);

std::expected<void, std::string> reveal_entry(const OpenedFolder& opened, const std::filesystem::path& path);

}  // namespace sorvel
